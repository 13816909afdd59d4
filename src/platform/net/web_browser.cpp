// The web player's web layer: the browser's fetch, with the desktop's rules
// (the addresses and pictures web.h's checks take, the size caps, the
// time-outs, no redirect followed for a form and none from https down to
// http for a picture). What the
// browser cannot tell apart (no connection, a time-out of its own, an answer
// without CORS headers) ends as a ConnectionError saying the service cannot
// be reached from this page.
#include "platform/net/fetch_browser.h"
#include "platform/net/web.h"

#include <map>

namespace ll {

namespace {

class FetchWeb : public Web {
  public:
    ~FetchWeb() override {
        for (auto& [req, id] : running_) {
            cancelBrowserFetch(id);
            req->finish(WebRequest::Result::ConnectionError, 0, "the web layer was shut down", {});
        }
    }

    std::shared_ptr<WebRequest> postForm(const std::string& url,
                                         const std::vector<FormField>& fields,
                                         const WebOptions& options) override {
        BrowserFetchRequest r;
        r.method = "POST";
        r.url = url;
        r.body = encodeForm(fields);
        r.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
        return start(std::move(r), options, false);
    }

    using Web::getImage;
    std::shared_ptr<WebRequest> getImage(const std::string& url,
                                         const WebOptions& options) override {
        BrowserFetchRequest r;
        r.url = url;
        // The browser follows a picture host's redirects itself; it never
        // goes from https down to http (that is mixed content, refused).
        r.followRedirects = true;
        return start(std::move(r), options, true);
    }

    void poll() override {}  // answers arrive between frames on their own
    bool failuresLookAlike() const override { return true; }

    void cancel(WebRequest& request) override {
        auto it = running_.find(&request);
        if (it == running_.end()) return;
        cancelBrowserFetch(it->second);
        running_.erase(it);
    }

  private:
    std::shared_ptr<WebRequest> start(BrowserFetchRequest r, const WebOptions& options,
                                      bool wantImage) {
        auto req = std::make_shared<WebRequest>(weak_from_this(), r.method, r.url);
        if (auto why = addressRefusal(r.url); !why.empty()) {
            req->finish(WebRequest::Result::ConnectionError, 0, why, {});
            return req;
        }
        r.timeoutSeconds = options.timeoutSeconds;
        r.answerTimeoutSeconds = options.connectTimeoutSeconds;
        r.maxBodyBytes = options.maxBodyBytes;
        std::size_t cap = options.maxBodyBytes;
        WebRequest* raw = req.get();
        int id = startBrowserFetch(r, [this, raw, cap, wantImage](BrowserFetchAnswer a) {
            running_.erase(raw);
            finish(*raw, std::move(a), cap, wantImage);
        });
        running_[raw] = id;
        return req;
    }

    static void finish(WebRequest& req, BrowserFetchAnswer a, std::size_t cap, bool wantImage) {
        using R = WebRequest::Result;
        using K = BrowserFetchAnswer::Kind;
        switch (a.kind) {
            case K::Unreachable:
                req.finish(R::ConnectionError, 0, kUnreachableFromPage, {});
                return;
            case K::TimedOut:
                req.finish(R::ConnectionError, 0, "no answer in time", {});
                return;
            case K::OverCap:
                req.finish(R::DataProcessingError, a.status,
                           "the answer is larger than " + std::to_string(cap) + " bytes", {},
                           a.contentType);
                return;
            case K::RedirectRefused:
                req.finish(R::ProtocolError, 0,
                           "a redirect to another address, which is not followed", {});
                return;
            case K::Answered:
                break;
        }
        finishAnswered(req, a.status, "HTTP " + std::to_string(a.status), std::move(a.body),
                       a.contentType, wantImage);
    }

    std::map<WebRequest*, int> running_;
};

}  // namespace

std::shared_ptr<Web> makeSystemWeb() {
    return std::make_shared<FetchWeb>();
}

}  // namespace ll
