// A local stand-in for the hosted realtime database and its sign-in
// services, for development and tests.
//
// It answers what the app's database client sends to the real services:
//   POST /v1/accounts:signUp?key=K        anonymous sign-up (JSON body)
//   POST /v1/token?key=K                  token renewal (form body)
//   GET  /<path>.json?auth=T              the value at path; with
//        Accept: text/event-stream, the streaming protocol: a "put" of the
//        location's value, then "put"/"patch" for every change, "keep-alive"
//        while nothing changes, "cancel" when reading is no longer permitted
//        and "auth_revoked" when the token stops being valid.
// Reading needs a token it issued; a token it does not know, one that ran
// out or a location it was told to refuse answers HTTP 401 with the
// database's {"error": "..."} texts.
//
// The tree is a JSON value loaded at start and changed through the methods
// below (or the control routes under /_standin/, see README.md) while
// clients are connected. It also plays faults: dropped connections, revoked
// tokens, delayed answers, refused locations, a silent stream, raw bytes on
// the stream and redirects.
//
// It listens on 127.0.0.1 only and is never the app's default service.
#pragma once

#include "platform/core/json.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

namespace standin {

class RemoteServer {
  public:
    explicit RemoteServer(std::string apiKey, ll::Json tree = ll::Json());
    ~RemoteServer();
    RemoteServer(const RemoteServer&) = delete;
    RemoteServer& operator=(const RemoteServer&) = delete;

    // Starts listening on 127.0.0.1 (port 0: any free one); the port, or -1.
    int start(int port = 0);
    void stop();
    int port() const { return port_; }
    std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }
    // The app's settings for using this stand-in: {"remote": {"databaseUrl",
    // "apiKey", "identityUrl", "tokenUrl"}}.
    ll::Json appSettings() const;

    // ---- the tree (paths "a/b"; "" is the root) ----
    void set(const std::string& path, const ll::Json& value);
    void patch(const std::string& path, const ll::Json& children);
    void remove(const std::string& path) { set(path, nullptr); }
    ll::Json get(const std::string& path) const;

    // ---- faults ----
    // Closes every stream at once, without a closing event.
    void dropStreams();
    // Every token issued so far stops being valid; open streams get
    // "auth_revoked" and close. Renewal tokens stay valid.
    void revokeAuth();
    // The lifetime given to new tokens (default 3600 s); a stream whose
    // token runs out gets "auth_revoked" and closes.
    void setTokenLifetime(double seconds);
    // Holds back every answer, and the start of every stream, this long.
    void setDelayMs(int ms);
    // Reading at `path`, or at any location above it, is refused from now
    // on (streams that can see it get "cancel"); false lifts it again.
    void deny(const std::string& path, bool refused = true);
    // Streams send nothing more, not even keep-alives, until set back.
    void setSilent(bool silent);
    // Bytes sent as they are to every open stream.
    void sendRaw(const std::string& bytes);
    // Stream requests are redirected with 307: "loop" to themselves for
    // ever, "once" to the same location with an extra query part (the
    // client must keep its own), "" not at all.
    void setRedirect(const std::string& mode);
    // The pause between keep-alives (default 30 s).
    void setKeepAliveMs(int ms);
    // Sign-up answers this status and error message (0: answers normally).
    void failSignUp(int status, const std::string& message = "");
    // Renewals are refused as INVALID_REFRESH_TOKEN while on.
    void refuseRenewals(bool refused);

    // ---- what happened ----
    struct Stats {
        int signUps = 0, renewals = 0, streamsOpened = 0, streamsOpen = 0, redirects = 0;
        std::vector<std::string> openPaths;  // locations of the open streams
    };
    Stats stats() const;
    ll::Json statsJson() const;
    struct Received {
        std::string method, path, query, contentType, accept, body;
    };
    std::vector<Received> received() const;
    // Waits (real time) until `ready` holds for the stats; false on timeout.
    bool waitFor(const std::function<bool(const Stats&)>& ready, double seconds = 10) const;

  private:
    struct Conn;
    void routes();
    void emitChange(const std::string& path, const char* kind, const ll::Json& data);
    void closeAll(const std::string& lastEvent);
    bool readable(const std::string& path) const;
    std::string issueToken();
    void remember(const Received& r);

    std::string apiKey_;
    std::unique_ptr<httplib::Server> http_;
    std::thread thread_;
    int port_ = -1;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    ll::Json tree_;
    std::vector<std::shared_ptr<Conn>> conns_;
    std::map<std::string, std::chrono::steady_clock::time_point> idTokens_;
    std::set<std::string> refreshTokens_;
    std::set<std::string> denied_;
    double lifetime_ = 3600;
    int delayMs_ = 0;
    int keepAliveMs_ = 30000;
    bool silent_ = false;
    std::string redirect_;
    int signUpStatus_ = 0;
    std::string signUpMessage_;
    bool refuseRenewals_ = false;
    int serial_ = 0;
    Stats stats_;
    std::vector<Received> received_;
    bool stopping_ = false;
};

// The sample tree of the README's "try it" section and of tests: every
// switch off, a rating frequency, the slide and three promoted apps.
ll::Json sampleTree();

}  // namespace standin
