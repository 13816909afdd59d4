// The hosted realtime database over its public REST protocol, on libcurl's
// multi interface in a network thread of its own.
//
// Sign-in is anonymous (identity.h). The tree is followed through the
// database's streaming REST protocol: a GET of <database>/<location>.json
// with Accept: text/event-stream answers "put" and "patch" events with
// {"path", "data"}, "keep-alive", "cancel" (reading is no longer allowed)
// and "auth_revoked" (the token is no longer valid). One stream of the root
// serves every subscription; when the database refuses the root, each
// subscribed location gets a stream of its own, so one refused location
// leaves the others working.
//
// A stream that drops, goes silent, sends what cannot be read or redirects
// in circles is closed and opened again after a growing pause; every
// reconnect starts with a fresh "put", which the local copy compares with
// what it had, so handlers see only real changes. Tokens are renewed before
// they run out and after "auth_revoked".
//
// TLS verification is always on; addresses that carry the key or a token
// must be https, or plain http to this machine. Received events reach the
// handlers through a queue that dispatch() drains on the main thread.
#pragma once

#include "platform/remote/database.h"
#include "platform/remote/db_sync.h"

#include <cstddef>
#include <map>
#include <memory>

namespace ll {

class CurlRealtimeDatabase : public RealtimeDatabase {
  public:
    struct Options {
        double connectTimeoutSeconds = 15;
        double requestTimeoutSeconds = 30;  // a sign-in or a renewal, whole
        double silenceSeconds = 90;         // a stream quiet this long (the database
                                            // sends keep-alives) is taken for dead
        double firstRetrySeconds = 1;       // pauses before reconnecting double
        double maxRetrySeconds = 60;        // up to this
        std::size_t maxEventBytes = 4u << 20;
        int maxRedirects = 5;
        double probeTimeoutSeconds = 5;
        double firstCallHoldSeconds = 5;
    };

    CurlRealtimeDatabase();
    explicit CurlRealtimeDatabase(Options options);
    ~CurlRealtimeDatabase() override;

    void checkReachable(const std::string& url, std::function<void(bool)> done) override;
    void signInAnonymously(std::function<void(const SignInResult&)> done) override;
    void setDatabaseUrl(const std::string& url) override;
    void dispatch() override;
    void subscribeValue(const std::string& path, ValueChangedHandler handler) override;
    void subscribeChildAdded(const std::string& path, ChildChangedHandler handler) override;

  private:
    struct Net;
    void finishProbe(int id, bool reachable);
    void finishSignIn(const SignInResult& result);
    std::unique_ptr<Net> net_;
    // Main-thread side: handlers and the callbacks waiting for answers.
    DbHandlers handlers_;
    std::map<int, std::function<void(bool)>> probes_;
    std::function<void(const SignInResult&)> signInDone_;
    int nextId_ = 1;
};

}  // namespace ll
