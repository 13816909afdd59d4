// The web layer: form POSTs with a text answer and image downloads.
//
// Transfers run in the background on libcurl's multi interface and move on
// when the layer is polled, at most once per frame. A timed routine picks a
// request up with
//
//     auto req = ll::web().postForm(url, {{"cookie", c}, {"auth", a}});
//     ll::WebRequest* r = req.get();
//     co_await ll::waitUntil([r] { return r->done(); });
//     if (req->isNetworkError() || req->isHttpError()) ... req->error() ...
//
// Keep the owning handle in the routine and let the check borrow it: g++ 12
// destroys lambdas with owning captures inside co_await expressions twice.
//
// done() polls the layer itself, so no other per-frame hook is needed.
// Releasing the last handle of a request that is still running aborts it.
// TLS certificates and host names are always verified; only http and https
// addresses are fetched; answers above a size cap end in an error instead of
// growing without bound.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ll {

struct FormField {
    std::string name;
    std::string value;
};

// application/x-www-form-urlencoded: names and values percent-encoded
// (a space as %20), joined by '&', in the given order.
std::string encodeForm(const std::vector<FormField>& fields);

struct WebOptions {
    std::size_t maxBodyBytes = 1u << 20;
    double timeoutSeconds = 30;  // the whole transfer; 0 for none
    double connectTimeoutSeconds = 15;
};

class Web;

class WebRequest {
  public:
    enum class Result { InProgress, Success, ConnectionError, ProtocolError, DataProcessingError };

    WebRequest(std::weak_ptr<Web> owner, std::string method, std::string url);
    ~WebRequest();
    WebRequest(const WebRequest&) = delete;
    WebRequest& operator=(const WebRequest&) = delete;

    // True once the transfer has ended, well or not. Polls the layer.
    bool done();
    Result result() const { return result_; }
    // The transfer failed: ConnectionError for no connection, TLS refused or
    // a timeout; DataProcessingError for an answer over the size cap or, for
    // getImage, one that is not a picture ...
    bool isNetworkError() const {
        return result_ == Result::ConnectionError || result_ == Result::DataProcessingError;
    }
    // ... or the server answered with an HTTP error status (400 and up) or
    // with a redirect that was not followed (300 to 399).
    bool isHttpError() const { return result_ == Result::ProtocolError; }
    long responseCode() const { return code_; }
    // What went wrong, for the log; empty on success. Never holds the body.
    const std::string& error() const { return error_; }
    const std::string& text() const { return body_; }  // the answer's body
    const std::string& contentType() const { return contentType_; }
    const std::string& method() const { return method_; }
    const std::string& url() const { return url_; }

    // Backends report the end of the transfer here.
    void finish(Result result, long code, std::string error, std::string body,
                std::string contentType = {});

  private:
    std::weak_ptr<Web> owner_;
    std::string method_, url_;
    Result result_ = Result::InProgress;
    long code_ = 0;
    std::string error_, body_, contentType_;
};

class Web : public std::enable_shared_from_this<Web> {
  public:
    virtual ~Web() = default;
    virtual std::shared_ptr<WebRequest> postForm(const std::string& url,
                                                 const std::vector<FormField>& fields,
                                                 const WebOptions& options = {}) = 0;
    // GET of a PNG, JPEG, GIF or WebP picture; the bytes are the body. Any
    // other content ends in a DataProcessingError.
    virtual std::shared_ptr<WebRequest> getImage(const std::string& url,
                                                 const WebOptions& options) = 0;
    std::shared_ptr<WebRequest> getImage(const std::string& url) {
        WebOptions o;
        o.maxBodyBytes = 8u << 20;
        return getImage(url, o);
    }
    // Moves the transfers on without blocking.
    virtual void poll() = 0;
    // Stops a transfer whose request is being released.
    virtual void cancel(WebRequest& request) = 0;
    // Whether a ConnectionError may as well be the service refusing to be
    // read from here: a browser shows a page no difference between no
    // connection, a time-out and an answer without the CORS headers it
    // needs. Messages then say the service cannot be reached from this page.
    virtual bool failuresLookAlike() const { return false; }
    // Polls unless that already happened in this frame.
    void pollOncePerFrame();

  private:
    long long polledFrame_ = -1;
};

// libcurl's multi interface.
class CurlWeb : public Web {
  public:
    CurlWeb();
    ~CurlWeb() override;
    std::shared_ptr<WebRequest> postForm(const std::string& url,
                                         const std::vector<FormField>& fields,
                                         const WebOptions& options = {}) override;
    using Web::getImage;
    std::shared_ptr<WebRequest> getImage(const std::string& url,
                                         const WebOptions& options) override;
    void poll() override;
    void cancel(WebRequest& request) override;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// No network: records what was asked and answers through `responder`
// (by default every request fails with a network error).
class HeadlessWeb : public Web {
  public:
    struct Asked {
        std::string method, url, contentType, body;
    };
    std::vector<Asked> asked;
    std::function<void(const Asked&, WebRequest&)> responder;

    std::shared_ptr<WebRequest> postForm(const std::string& url,
                                         const std::vector<FormField>& fields,
                                         const WebOptions& options = {}) override;
    using Web::getImage;
    std::shared_ptr<WebRequest> getImage(const std::string& url,
                                         const WebOptions& options) override;
    void poll() override {}
    void cancel(WebRequest&) override {}

  private:
    std::shared_ptr<WebRequest> answer(Asked a);
};

// The platform's own web layer: a CurlWeb on the desktop, the browser's
// fetch in the web player (net/web_fetch.cpp).
std::shared_ptr<Web> makeSystemWeb();

// The process's web layer (the system's unless replaced).
Web& web();
// Replaces it; returns the one it replaces.
std::shared_ptr<Web> setWeb(std::shared_ptr<Web> web);

// The rules every backend applies, so that the desktop and the browser
// fetch the same addresses and take the same answers.
//
// Why an address is not fetched (the link rules of core/address_rules.h,
// for every address whatever it came from: a picture address from the
// remote database among them); empty when it is.
std::string addressRefusal(const std::string& url);
// Why downloaded bytes are not taken as a picture: not a PNG, JPEG, GIF or
// WebP picture, or one whose header claims more pixels than the renderer
// draws (core/picture_header.h), read before any decoder sees the bytes;
// empty when they are.
std::string pictureRefusal(const std::string& bytes);
// Ends a request whose server answered with `code`: an HTTP error, a
// redirect that was not followed, a picture refused (when `wantImage`) or
// success. `status` is the status as the backend words it ("HTTP/1.1 404").
void finishAnswered(WebRequest& request, long code, const std::string& status, std::string body,
                    std::string contentType, bool wantImage);

}  // namespace ll
