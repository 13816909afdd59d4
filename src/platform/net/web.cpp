#include "platform/net/web.h"

#include "platform/app/engine.h"
#include "platform/core/address_rules.h"
#include "platform/core/picture_header.h"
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

std::string addressRefusal(const std::string& url) {
    auto verdict = checkLink(url);
    return verdict ? std::string() : "the address is not fetched: " + verdict.why;
}

std::string pictureRefusal(const std::string& bytes) {
    auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    std::string why;
    if (!readPictureHeader(p, bytes.size(), &why)) return "the answer " + why;
    if (!checkPicture(p, bytes.size(), &why)) return "the picture " + why;
    return {};
}

void finishAnswered(WebRequest& req, long code, const std::string& status, std::string body,
                    std::string contentType, bool wantImage) {
    using R = WebRequest::Result;
    if (code >= 400) {
        req.finish(R::ProtocolError, code, status, std::move(body), std::move(contentType));
    } else if (code >= 300) {
        // Not followed (form requests follow none, pictures up to a limit):
        // the body of a redirect is not the answer.
        req.finish(R::ProtocolError, code,
                   status + ": a redirect to another address, which is not followed", {},
                   std::move(contentType));
    } else if (std::string why = wantImage ? pictureRefusal(body) : std::string(); !why.empty()) {
        req.finish(R::DataProcessingError, code, why, {}, std::move(contentType));
    } else {
        req.finish(R::Success, code, {}, std::move(body), std::move(contentType));
    }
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
