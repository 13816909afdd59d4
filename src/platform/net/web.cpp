#include "platform/net/web.h"

#include "platform/app/engine.h"
#include "platform/core/text.h"


namespace ll {

std::string encodeForm(const std::vector<FormField>& fields) {
    std::string out;
    for (auto& f : fields) {
        if (!out.empty()) out += '&';
        out += percentEncode(f.name);
        out += '=';
        out += percentEncode(f.value);
    }
    return out;
}

bool looksLikeImage(const std::string& b) {
    auto starts = [&](std::string_view sig, std::size_t at = 0) {
        return b.size() >= at + sig.size() && std::string_view(b).substr(at, sig.size()) == sig;
    };
    return starts("\x89PNG\r\n\x1a\n") || starts("\xFF\xD8\xFF") || starts("GIF87a") ||
           starts("GIF89a") || (starts("RIFF") && starts("WEBP", 8));
}

// ---- WebRequest -------------------------------------------------------------------

WebRequest::WebRequest(std::weak_ptr<Web> owner, std::string method, std::string url)
    : owner_(std::move(owner)), method_(std::move(method)), url_(std::move(url)) {}

WebRequest::~WebRequest() {
    if (result_ == Result::InProgress)
        if (auto w = owner_.lock()) w->cancel(*this);
}

bool WebRequest::done() {
    if (result_ == Result::InProgress)
        if (auto w = owner_.lock()) w->pollOncePerFrame();
    return result_ != Result::InProgress;
}

void WebRequest::finish(Result result, long code, std::string error, std::string body,
                        std::string contentType) {
    result_ = result;
    code_ = code;
    error_ = std::move(error);
    body_ = std::move(body);
    contentType_ = std::move(contentType);
}

void Web::pollOncePerFrame() {
    if (Engine::hasCurrent()) {
        long long frame = Engine::current().time().frameCount();
        if (frame == polledFrame_) return;
        polledFrame_ = frame;
    }
    poll();
}

// ---- HeadlessWeb --------------------------------------------------------------------

std::shared_ptr<WebRequest> HeadlessWeb::answer(Asked a) {
    auto req = std::make_shared<WebRequest>(weak_from_this(), a.method, a.url);
    asked.push_back(a);
    if (responder)
        responder(asked.back(), *req);
    else
        req->finish(WebRequest::Result::ConnectionError, 0, "no network in this run", {});
    return req;
}

std::shared_ptr<WebRequest> HeadlessWeb::postForm(const std::string& url,
                                                  const std::vector<FormField>& fields,
                                                  const WebOptions&) {
    return answer({"POST", url, "application/x-www-form-urlencoded", encodeForm(fields)});
}

std::shared_ptr<WebRequest> HeadlessWeb::getImage(const std::string& url, const WebOptions&) {
    return answer({"GET", url, "", ""});
}

// ---- the process's layer ------------------------------------------------------------

namespace {
std::shared_ptr<Web>& slot() {
    static std::shared_ptr<Web> w;
    return w;
}
}  // namespace

Web& web() {
    auto& w = slot();
    if (!w) w = makeSystemWeb();
    return *w;
}

std::shared_ptr<Web> setWeb(std::shared_ptr<Web> next) {
    auto prev = std::move(slot());
    slot() = std::move(next);
    return prev;
}

}  // namespace ll
