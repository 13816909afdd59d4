// The hosted realtime database in the web player: the same protocol and
// rules as the desktop's (curl_database.h), on the browser's fetch. Sign-in
// and renewal are fetch POSTs; each followed location is one fetch whose
// body is read as it arrives and fed to the event-stream reader; the local
// copy and the subscriptions are DbSync's. Everything runs on the main
// thread: answers arrive between frames, and dispatch() (once a frame)
// opens and retries streams, renews tokens and delivers events.
//
// Where the browser differs: it follows a stream's redirects itself (and
// never from https down to http), and a refused connection, a time-out and
// an answer without CORS headers look alike, so all of them are retried as
// "cannot be reached from this page".
#include "platform/app/engine.h"
#include "platform/core/address_rules.h"
#include "platform/core/log.h"
#include "platform/core/settings.h"
#include "platform/core/text.h"
#include "platform/net/fetch_browser.h"
#include "platform/net/sse.h"
#include "platform/remote/database.h"
#include "platform/remote/db_pacing.h"
#include "platform/remote/db_sync.h"
#include "platform/remote/identity.h"

#include <emscripten.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>

namespace ll {

namespace {

constexpr const char* kIdentityDefault = "https://identitytoolkit.googleapis.com";
constexpr const char* kTokenDefault = "https://securetoken.googleapis.com";

double now() {
    return emscripten_get_now() / 1000.0;
}

std::string seconds1(double s) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", s);
    return buf;
}

std::string place(const std::string& location) {
    return location.empty() ? std::string("the database") : "\"" + location + "\"";
}

class BrowserRealtimeDatabase : public RealtimeDatabase {
  public:
    struct Options {
        double requestTimeoutSeconds = 30;
        double connectTimeoutSeconds = 15;
        double silenceSeconds = 90;
        double firstRetrySeconds = 1;
        double maxRetrySeconds = 60;
        std::size_t maxEventBytes = 4u << 20;
        double probeTimeoutSeconds = 5;
        double firstCallHoldSeconds = 5;
    };

    BrowserRealtimeDatabase() : sync_(opt_.firstCallHoldSeconds) {}
    ~BrowserRealtimeDatabase() override {
        *alive_ = false;
        for (auto& [loc, s] : streams_)
            if (s.fetch) cancelBrowserFetch(s.fetch);
        for (int id : requests_) cancelBrowserFetch(id);
    }

    void checkReachable(const std::string& url, std::function<void(bool)> done) override {
        if (auto v = checkServiceBase(url); !v) {
            logWarning("Remote database: remote.databaseUrl is not used: " + v.why);
            later([done] { done(false); });
            return;
        }
        BrowserFetchRequest r;
        r.url = url;
        r.probeOnly = true;
        r.timeoutSeconds = opt_.probeTimeoutSeconds * 2;
        r.answerTimeoutSeconds = opt_.probeTimeoutSeconds;
        request(std::move(r), [done](BrowserFetchAnswer a) {
            done(a.kind == BrowserFetchAnswer::Kind::Answered);
        });
    }

    void signInAnonymously(std::function<void(const SignInResult&)> done) override {
        signInDone_ = std::move(done);
        auto setting = [](const char* key, const char* fallback) {
            return Engine::hasCurrent() ? settings().getOr(key, fallback) : std::string(fallback);
        };
        apiKey_ = setting("remote.apiKey", "");
        identityUrl_ = setting("remote.identityUrl", kIdentityDefault);
        tokenUrl_ = setting("remote.tokenUrl", kTokenDefault);
        if (auth_ != Auth::None) return;
        auth_ = Auth::SigningIn;
        startSignUp();
    }

    void setDatabaseUrl(const std::string& url) override {
        std::string u = url;
        while (!u.empty() && u.back() == '/') u.pop_back();
        if (auto v = checkServiceBase(u); !v) {
            logWarning("Remote database: remote.databaseUrl is not used: " + v.why);
            u.clear();
        }
        dbUrl_ = u;
    }

    void subscribeValue(const std::string& path, ValueChangedHandler handler) override {
        int id = nextId_++;
        handlers_.add(id, std::move(handler));
        sync_.subscribe(id, DbSync::Kind::Value, path);
    }

    void subscribeChildAdded(const std::string& path, ChildChangedHandler handler) override {
        int id = nextId_++;
        handlers_.add(id, std::move(handler));
        sync_.subscribe(id, DbSync::Kind::ChildAdded, path);
    }

    void dispatch() override {
        auto work = std::move(queue_);
        queue_.clear();
        for (auto& w : work) guarded(w);
        endSilentStreams();
        maybeRenew();
        reconcile();
        deliver();
    }

  private:
    enum class Auth { None, SigningIn, SignedIn, Failed };
    struct Stream {
        int fetch = 0;
        std::string token;  // the id token it was opened with
        std::unique_ptr<SseReader> sse;
        bool isEvents = false;
        std::string stop;  // why the client ended it
        bool cancelled = false, revoked = false;
        double lastHeard = 0, retryAt = 0;
        int failures = 0, tokenRetries = 0;
        bool wantsToken = false;
    };

    static void guarded(const std::function<void()>& f) {
        try {
            f();
        } catch (const std::exception& e) {
            logError(std::string("A database callback stopped on an error: ") + e.what());
        }
    }
    // Runs in the next dispatch(), never inside the caller's call.
    void later(std::function<void()> f) { queue_.push_back(std::move(f)); }

    void request(BrowserFetchRequest r, std::function<void(BrowserFetchAnswer)> done) {
        auto alive = alive_;
        auto slot = std::make_shared<int>(0);
        *slot = startBrowserFetch(r, [this, alive, slot, done](BrowserFetchAnswer a) {
            if (!*alive) return;
            requests_.erase(std::remove(requests_.begin(), requests_.end(), *slot),
                            requests_.end());
            later([done, a = std::move(a)] { done(a); });
        });
        requests_.push_back(*slot);
    }

    std::string hide(std::string text) const {
        for (const std::string* secret : {&apiKey_, &idToken_, &refreshToken_}) {
            if (secret->size() < 4) continue;
            text = replaceAll(std::move(text), *secret, "[hidden]");
            text = replaceAll(std::move(text), percentEncode(*secret), "[hidden]");
        }
        return text;
    }
    void info(const std::string& text) const { logInfo(hide(text)); }

    static std::string failure(const BrowserFetchAnswer& a) {
        using K = BrowserFetchAnswer::Kind;
        if (a.kind == K::Unreachable || a.kind == K::TimedOut) return kUnreachableFromPage;
        if (a.kind == K::OverCap) return "the answer is too large";
        std::string m = identity::errorMessage(a.body);
        if (a.status >= 400)
            return "HTTP " + std::to_string(a.status) + (m.empty() ? "" : ": " + m);
        return "the answer carries no token";
    }

    // ---- signing in and renewing ----

    void startSignUp() {
        std::string problem;
        if (apiKey_.empty())
            problem = "no API key is configured (setting remote.apiKey)";
        else if (auto v = checkServiceBase(identityUrl_); !v)
            problem = "remote.identityUrl is not used: " + v.why;
        if (!problem.empty()) return signUpFailed(problem);
        BrowserFetchRequest r;
        r.method = "POST";
        r.url = identity::signUpUrl(identityUrl_, apiKey_);
        r.body = identity::kSignUpBody;
        r.headers = {{"Content-Type", "application/json"}};
        r.timeoutSeconds = opt_.requestTimeoutSeconds;
        r.maxBodyBytes = 64 * 1024;
        request(std::move(r), [this](BrowserFetchAnswer a) {
            std::optional<identity::Tokens> tokens;
            bool answered = a.kind == BrowserFetchAnswer::Kind::Answered;
            if (answered && a.status >= 200 && a.status < 300)
                tokens = identity::readSignUp(a.body);
            if (!tokens) return signUpFailed(failure(a));
            useTokens(*tokens);
            if (auth_ == Auth::SigningIn) {
                auth_ = Auth::SignedIn;
                finishSignIn({SignInResult::Status::Completed, {}});
            } else {
                info("Remote database: signed in again");
            }
            signUpNext_ = false;
        });
    }

    void signUpFailed(const std::string& problem) {
        if (auth_ == Auth::SigningIn) {
            auth_ = Auth::Failed;
            finishSignIn({SignInResult::Status::Faulted, hide(problem)});
            return;
        }
        renewLater(problem);
    }

    void finishSignIn(const SignInResult& result) {
        auto done = std::move(signInDone_);
        signInDone_ = nullptr;
        if (done) later([done, result] { done(result); });
    }

    void useTokens(const identity::Tokens& tk) {
        idToken_ = tk.idToken;
        refreshToken_ = tk.refreshToken;
        renewAt_ = now() + identity::renewAfterSeconds(tk.expiresInSeconds);
        renewing_ = false;
        renewFailures_ = 0;
        for (auto& [loc, s] : streams_) s.wantsToken = false;
    }

    void maybeRenew() {
        if (auth_ != Auth::SignedIn || renewing_) return;
        double t = now();
        bool wanted = t >= renewAt_ || std::any_of(streams_.begin(), streams_.end(),
                                                   [](auto& kv) { return kv.second.wantsToken; });
        if (!wanted || t < renewRetryAt_) return;
        renewing_ = true;
        if (signUpNext_) return startSignUp();
        if (auto v = checkServiceBase(tokenUrl_); !v) {
            renewLater("remote.tokenUrl is not used: " + v.why);
            return;
        }
        BrowserFetchRequest r;
        r.method = "POST";
        r.url = identity::refreshUrl(tokenUrl_, apiKey_);
        r.body = identity::refreshBody(refreshToken_);
        r.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
        r.timeoutSeconds = opt_.requestTimeoutSeconds;
        r.maxBodyBytes = 64 * 1024;
        request(std::move(r), [this](BrowserFetchAnswer a) {
            bool answered = a.kind == BrowserFetchAnswer::Kind::Answered;
            std::optional<identity::Tokens> tokens;
            if (answered && a.status >= 200 && a.status < 300)
                tokens = identity::readRefresh(a.body);
            if (tokens) return useTokens(*tokens);
            if (answered && a.status >= 400 && a.status < 500) {
                // The renewal token itself is refused: start over with a new
                // sign-in as far as the pacing allows.
                auto pause = pacing_.signUpAgain(identity::errorMessage(a.body));
                if (!pause) return renewLater(failure(a) + "; " + kSignedUpOnceAlready);
                info("Remote database: the sign-in could not be renewed (" + failure(a) +
                     "); signing in again");
                renewing_ = false;
                signUpNext_ = true;
                renewRetryAt_ = *pause > 0 ? now() + *pause : 0;
                return;
            }
            renewLater(failure(a));
        });
    }

    void renewLater(const std::string& problem) {
        renewing_ = false;
        ++renewFailures_;
        double d = backoff(renewFailures_);
        renewRetryAt_ = now() + d;
        info("Remote database: the sign-in could not be renewed (" + problem +
             "); trying again in " + seconds1(d) + " s");
    }

    double backoff(int failures) { return pacing_.backoff(failures); }

    // ---- streams ----

    void reconcile() {
        auto wanted = sync_.wantedStreams();
        for (auto it = streams_.begin(); it != streams_.end();) {
            if (std::find(wanted.begin(), wanted.end(), it->first) != wanted.end()) {
                ++it;
                continue;
            }
            if (it->second.fetch) cancelBrowserFetch(it->second.fetch);
            it = streams_.erase(it);
        }
        if (auth_ != Auth::SignedIn || dbUrl_.empty()) return;
        double t = now();
        for (auto& loc : wanted) {
            Stream& s = streams_[loc];
            if (s.fetch || s.wantsToken || t < s.retryAt) continue;
            openStream(loc, s);
        }
    }

    void endSilentStreams() {
        double t = now();
        for (auto& [loc, s] : streams_) {
            if (!s.fetch || t - s.lastHeard <= opt_.silenceSeconds) continue;
            cancelBrowserFetch(s.fetch);
            s.fetch = 0;
            retryLater(loc, s, "nothing arrived for " + seconds1(opt_.silenceSeconds) + " s");
        }
    }

    void openStream(const std::string& loc, Stream& s) {
        std::string path;
        for (auto& part : splitDbPath(loc)) path += "/" + percentEncode(part);
        BrowserFetchRequest r;
        r.url = dbUrl_ + (path.empty() ? "/" : path) + ".json?auth=" + percentEncode(idToken_);
        r.headers = {{"Accept", "text/event-stream"}};
        r.timeoutSeconds = 0;
        r.answerTimeoutSeconds = opt_.connectTimeoutSeconds;
        r.stream = true;
        r.followRedirects = true;
        r.maxBodyBytes = 64 * 1024;
        s.token = idToken_;
        s.sse = std::make_unique<SseReader>(opt_.maxEventBytes);
        s.isEvents = false;
        s.stop.clear();
        s.cancelled = s.revoked = false;
        s.lastHeard = now();
        auto alive = alive_;
        s.fetch = startBrowserFetch(
            r,
            [this, alive, loc](BrowserFetchAnswer a) {
                if (!*alive) return;
                auto it = streams_.find(loc);
                if (it == streams_.end()) return;
                it->second.fetch = 0;
                streamEnded(loc, it->second, a);
            },
            [this, alive, loc](std::string_view piece) {
                if (!*alive) return;
                auto it = streams_.find(loc);
                if (it != streams_.end() && it->second.fetch) received(loc, it->second, piece);
            });
    }

    void received(const std::string& loc, Stream& s, std::string_view bytes) {
        s.lastHeard = now();
        s.isEvents = true;  // only an event stream's pieces arrive here
        std::vector<SseEvent> events;
        bool whole = s.sse->feed(bytes, events);
        for (auto& e : events)
            if (!event(loc, s, e)) return end(loc, s);
        if (!whole) {
            s.stop =
                "an event larger than " + std::to_string(opt_.maxEventBytes) + " bytes arrived";
            end(loc, s);
        }
    }

    // The client ends a stream itself: what streamEnded would be told.
    void end(const std::string& loc, Stream& s) {
        cancelBrowserFetch(s.fetch);
        s.fetch = 0;
        BrowserFetchAnswer a;
        a.kind = BrowserFetchAnswer::Kind::Answered;
        a.status = 200;
        streamEnded(loc, s, a);
    }

    bool event(const std::string& loc, Stream& s, const SseEvent& e) {
        if (e.type == "put" || e.type == "patch") {
            bool whole = false;
            if (auto problem = sync_.apply(loc, e.type, e.data, &whole)) {
                s.stop = *problem;
                return false;
            }
            if (whole) {
                s.failures = 0;
                s.tokenRetries = 0;
            }
            return true;
        }
        if (e.type == "cancel") {
            s.cancelled = true;
            info("Remote database: reading " + place(loc) + " is no longer permitted");
            sync_.refuse(loc, "Permission denied", now());
            return false;
        }
        if (e.type == "auth_revoked") {
            s.revoked = true;
            return false;
        }
        return true;
    }

    void streamEnded(const std::string& loc, Stream& s, const BrowserFetchAnswer& a) {
        if (s.cancelled) return;
        if (s.revoked) {
            double d = pacing_.revoked(now());
            s.retryAt = now() + d;
            info(
                "Remote database: the sign-in token of the stream of " + place(loc) +
                " was revoked; renewing it" +
                (d > 0 ? " and opening the stream again in " + seconds1(d) + " s" : std::string()));
            s.wantsToken = s.token == idToken_;
            return;
        }
        if (!s.stop.empty()) return retryLater(loc, s, s.stop);
        using K = BrowserFetchAnswer::Kind;
        if (a.kind != K::Answered) return retryLater(loc, s, failure(a));
        if (s.isEvents) return retryLater(loc, s, "the database closed the stream");
        std::string m = identity::errorMessage(a.body);
        if (a.status == 401 || a.status == 403) {
            if (isPermissionRefusal(m)) {
                info("Remote database: reading " + place(loc) + " is not permitted");
                sync_.refuse(loc, m, now());
                return;
            }
            if (s.tokenRetries++ < 2) {
                info("Remote database: the sign-in token was not accepted (" + m +
                     "); renewing it");
                s.wantsToken = s.token == idToken_;
                return;
            }
            return retryLater(loc, s, "the sign-in token was not accepted (" + m + ")");
        }
        if (a.status >= 400)
            return retryLater(loc, s,
                              "HTTP " + std::to_string(a.status) + (m.empty() ? "" : ": " + m));
        retryLater(loc, s, "the answer is not an event stream");
    }

    void retryLater(const std::string& loc, Stream& s, const std::string& problem) {
        ++s.failures;
        double d = backoff(s.failures);
        s.retryAt = now() + d;
        info("Remote database: the stream of " + place(loc) + " stopped (" + problem +
             "); connecting again in " + seconds1(d) + " s");
    }

    void deliver() {
        for (auto& d : sync_.collect(now())) handlers_.deliver(d);
    }

    Options opt_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    DbSync sync_;
    DbHandlers handlers_;
    std::vector<std::function<void()>> queue_;
    std::vector<int> requests_;
    std::function<void(const SignInResult&)> signInDone_;
    int nextId_ = 1;
    std::string apiKey_, identityUrl_, tokenUrl_, dbUrl_;
    Auth auth_ = Auth::None;
    bool renewing_ = false, signUpNext_ = false;
    std::string idToken_, refreshToken_;
    double renewAt_ = 0, renewRetryAt_ = 0;
    int renewFailures_ = 0;
    std::map<std::string, Stream> streams_;
    DbPacing pacing_{opt_.firstRetrySeconds, opt_.maxRetrySeconds};
};

}  // namespace

std::unique_ptr<RealtimeDatabase> makeHostedDatabase() {
    return std::make_unique<BrowserRealtimeDatabase>();
}

}  // namespace ll
