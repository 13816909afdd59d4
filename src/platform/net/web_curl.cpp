// The desktop's web layer: libcurl's multi interface, polled once a frame.
#include "platform/net/web.h"

#include <curl/curl.h>

#include <map>
#include <mutex>

namespace ll {

namespace {

struct Transfer {
    WebRequest* request = nullptr;  // cleared when the request goes first
    std::string body;
    std::string postData;
    std::size_t cap = 0;
    bool overCap = false;
    bool wantImage = false;
    curl_slist* headers = nullptr;
    char errbuf[CURL_ERROR_SIZE] = {};
};

std::size_t onData(char* data, std::size_t size, std::size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    std::size_t n = size * count;
    if (t->body.size() + n > t->cap) {
        t->overCap = true;
        return 0;  // ends the transfer with CURLE_WRITE_ERROR
    }
    t->body.append(data, n);
    return n;
}

void globalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

struct CurlWeb::Impl {
    CURLM* multi = nullptr;
    std::map<CURL*, std::unique_ptr<Transfer>> transfers;

    // libcurl is opened with the first transfer, not with the app.
    void open() {
        if (multi) return;
        globalInit();
        multi = curl_multi_init();
    }

    void release(CURL* easy) {
        auto it = transfers.find(easy);
        curl_multi_remove_handle(multi, easy);
        curl_easy_cleanup(easy);
        if (it != transfers.end()) {
            curl_slist_free_all(it->second->headers);
            transfers.erase(it);
        }
    }

    // What every transfer shares: verified TLS, timeouts, the size cap, and
    // the hand-over to the multi handle that poll() drives.
    void start(CURL* easy, std::unique_ptr<Transfer> t, const WebOptions& options) {
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS,
                         static_cast<long>(options.timeoutSeconds * 1000));
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
                         static_cast<long>(options.connectTimeoutSeconds * 1000));
        curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE,
                         static_cast<curl_off_t>(options.maxBodyBytes));
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, onData);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, t.get());
        curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, t->errbuf);
        transfers.emplace(easy, std::move(t));
        curl_multi_add_handle(multi, easy);
    }
};

CurlWeb::CurlWeb() : impl_(std::make_unique<Impl>()) {}

CurlWeb::~CurlWeb() {
    while (!impl_->transfers.empty()) {
        auto* easy = impl_->transfers.begin()->first;
        if (auto* r = impl_->transfers.begin()->second->request)
            r->finish(WebRequest::Result::ConnectionError, 0, "the web layer was shut down", {});
        impl_->release(easy);
    }
    if (impl_->multi) curl_multi_cleanup(impl_->multi);
}

static std::shared_ptr<WebRequest> failed(std::weak_ptr<Web> owner, const char* method,
                                          const std::string& url, std::string why) {
    auto r = std::make_shared<WebRequest>(std::move(owner), method, url);
    r->finish(WebRequest::Result::ConnectionError, 0, std::move(why), {});
    return r;
}

std::shared_ptr<WebRequest> CurlWeb::postForm(const std::string& url,
                                              const std::vector<FormField>& fields,
                                              const WebOptions& options) {
    if (auto why = addressRefusal(url); !why.empty())
        return failed(weak_from_this(), "POST", url, why);
    auto req = std::make_shared<WebRequest>(weak_from_this(), "POST", url);
    impl_->open();
    CURL* easy = curl_easy_init();
    if (!easy) return failed(weak_from_this(), "POST", url, "cannot start a transfer");
    auto t = std::make_unique<Transfer>();
    t->request = req.get();
    t->cap = options.maxBodyBytes;
    t->postData = encodeForm(fields);
    t->headers = curl_slist_append(t->headers, "Content-Type: application/x-www-form-urlencoded");
    t->headers = curl_slist_append(t->headers, "Expect:");
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_POST, 1L);
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, t->postData.c_str());
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                     static_cast<curl_off_t>(t->postData.size()));
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, t->headers);
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    impl_->start(easy, std::move(t), options);
    return req;
}

std::shared_ptr<WebRequest> CurlWeb::getImage(const std::string& url, const WebOptions& options) {
    if (auto why = addressRefusal(url); !why.empty())
        return failed(weak_from_this(), "GET", url, why);
    auto req = std::make_shared<WebRequest>(weak_from_this(), "GET", url);
    impl_->open();
    CURL* easy = curl_easy_init();
    if (!easy) return failed(weak_from_this(), "GET", url, "cannot start a transfer");
    auto t = std::make_unique<Transfer>();
    t->request = req.get();
    t->cap = options.maxBodyBytes;
    t->wantImage = true;
    bool secure = url.rfind("https://", 0) == 0;
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    // Picture hosts redirect; never from https down to http.
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
    impl_->start(easy, std::move(t), options);
    return req;
}

void CurlWeb::poll() {
    if (impl_->transfers.empty()) return;
    int running = 0;
    curl_multi_perform(impl_->multi, &running);
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(impl_->multi, &left)) {
        if (msg->msg != CURLMSG_DONE) continue;
        CURL* easy = msg->easy_handle;
        CURLcode rc = msg->data.result;
        auto it = impl_->transfers.find(easy);
        if (it == impl_->transfers.end()) continue;
        Transfer& t = *it->second;
        if (t.request) {
            long code = 0;
            curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
            char* ct = nullptr;
            curl_easy_getinfo(easy, CURLINFO_CONTENT_TYPE, &ct);
            std::string type = ct ? ct : "";
            using R = WebRequest::Result;
            if (t.overCap || rc == CURLE_FILESIZE_EXCEEDED) {
                t.request->finish(R::DataProcessingError, code,
                                  "the answer is larger than " + std::to_string(t.cap) + " bytes",
                                  {}, type);
            } else if (rc != CURLE_OK) {
                long redirects = 0;
                curl_easy_getinfo(easy, CURLINFO_REDIRECT_COUNT, &redirects);
                std::string why = t.errbuf[0] ? t.errbuf : curl_easy_strerror(rc);
                // curl words a refused redirect target as an unsupported protocol.
                if (rc == CURLE_UNSUPPORTED_PROTOCOL && redirects > 0)
                    why =
                        "a redirect to a kind of address that is not followed (only http and "
                        "https, and never from https to http)";
                t.request->finish(R::ConnectionError, code, why, {}, type);
            } else {
                finishAnswered(*t.request, code, "HTTP/1.1 " + std::to_string(code),
                               std::move(t.body), type, t.wantImage);
            }
        }
        impl_->release(easy);
    }
}

void CurlWeb::cancel(WebRequest& request) {
    for (auto& [easy, t] : impl_->transfers) {
        if (t->request == &request) {
            impl_->release(easy);
            return;
        }
    }
}

std::shared_ptr<Web> makeSystemWeb() {
    return std::make_shared<CurlWeb>();
}

}  // namespace ll
