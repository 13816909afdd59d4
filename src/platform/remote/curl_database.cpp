#include "platform/remote/curl_database.h"

#include "platform/app/engine.h"
#include "platform/core/address_rules.h"
#include "platform/core/log.h"
#include "platform/core/settings.h"
#include "platform/core/text.h"
#include "platform/net/sse.h"
#include "platform/remote/db_pacing.h"
#include "platform/remote/identity.h"

#include <curl/curl.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <thread>

namespace ll {

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kIdentityDefault = "https://identitytoolkit.googleapis.com";
constexpr const char* kTokenDefault = "https://securetoken.googleapis.com";

std::string seconds1(double s) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", s);
    return buf;
}

std::string place(const std::string& location) {
    return location.empty() ? std::string("the database") : "\"" + location + "\"";
}

std::string escape(const std::string& s) {
    return percentEncode(s);
}

void globalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool reachedTheHost(CURLcode rc, long osErrno) {
    switch (rc) {
        case CURLE_OK:
        // The host answered, if not as hoped: it is there.
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_RECV_ERROR:
        case CURLE_GOT_NOTHING:
            return true;
        case CURLE_COULDNT_CONNECT:
            return osErrno == ECONNREFUSED || osErrno == ECONNRESET;
        default:
            return false;
    }
}

}  // namespace

// ---- the network thread ---------------------------------------------------------------

struct CurlRealtimeDatabase::Net {
    struct Transfer {
        enum class Kind { Probe, SignUp, Renew, Stream };
        Kind kind = Kind::Probe;
        Net* net = nullptr;
        CURL* easy = nullptr;
        int probeId = 0;
        std::string stream;  // Stream: the location followed
        std::string token;   // Stream: the id token it was opened with
        std::string url;
        std::string body;  // answers, and the bodies of refusals
        std::size_t cap = 64 * 1024;
        std::string post;
        curl_slist* headers = nullptr;
        char errbuf[CURL_ERROR_SIZE] = {};
        std::unique_ptr<SseReader> sse;
        int streaming = -1;  // -1 until the body starts: then 1 for an event stream, 0 not
        std::string stop;    // why the client ended the stream itself
        bool cancelled = false, revoked = false;
        Clock::time_point lastHeard = Clock::now();

        Transfer() = default;
        Transfer(const Transfer&) = delete;
        Transfer& operator=(const Transfer&) = delete;
        // Only once curl has let go of the handle that uses them.
        ~Transfer() { curl_slist_free_all(headers); }
    };

    struct StreamState {
        CURL* easy = nullptr;
        int failures = 0;
        Clock::time_point retryAt{};
        int hops = 0;
        std::string redirect;  // where the next attempt goes, after a redirect
        bool wantsToken = false;
        int tokenRetries = 0;
    };

    enum class Auth { None, SigningIn, SignedIn, Failed };

    Net(CurlRealtimeDatabase& o, Options options)
        : owner(o), opt(options), sync(options.firstCallHoldSeconds) {}

    ~Net() {
        {
            std::lock_guard lock(mutex);
            stopping = true;
        }
        if (!thread.joinable()) return;  // never used: libcurl was never opened
        curl_multi_wakeup(multi);
        if (thread.joinable()) thread.join();
        for (auto& [easy, t] : transfers) {
            curl_multi_remove_handle(multi, easy);
            curl_easy_cleanup(easy);
        }
        transfers.clear();
        curl_multi_cleanup(multi);
    }

    // ---- between the threads ----

    void post(std::function<void(Net&)> f) {
        {
            std::lock_guard lock(mutex);
            inbox.push_back(std::move(f));
        }
        if (!thread.joinable()) {
            // libcurl is opened with the first call, before the thread that drives it.
            globalInit();
            multi = curl_multi_init();
            thread = std::thread([this] { run(); });
        }
        curl_multi_wakeup(multi);
    }

    void send(std::function<void(CurlRealtimeDatabase&)> f) {
        std::lock_guard lock(mutex);
        outbox.push_back(std::move(f));
    }

    void log(LogLevel level, std::string text) {
        text = hide(std::move(text));
        send([level, text = std::move(text)](CurlRealtimeDatabase&) {
            ll::log().write(level, text);
        });
    }

    // No text leaves this thread with a credential in it.
    std::string hide(std::string text) const {
        for (const std::string* secret : {&apiKey, &idToken, &refreshToken}) {
            if (secret->size() < 4) continue;
            text = replaceAll(std::move(text), *secret, "[hidden]");
            text = replaceAll(std::move(text), escape(*secret), "[hidden]");
        }
        return text;
    }

    void deliver() {
        auto ds = sync.collect(now());
        if (ds.empty()) return;
        send([ds = std::move(ds)](CurlRealtimeDatabase& o) {
            for (auto& d : ds) o.handlers_.deliver(d);
        });
    }

    // ---- the loop ----

    static double now() {
        return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
    }

    void run() {
        for (;;) {
            std::vector<std::function<void(Net&)>> cmds;
            {
                std::lock_guard lock(mutex);
                if (stopping) break;
                cmds.swap(inbox);
            }
            for (auto& c : cmds) c(*this);
            reconcile();
            maybeRenew();
            int running = 0;
            curl_multi_perform(multi, &running);
            int left = 0;
            while (CURLMsg* m = curl_multi_info_read(multi, &left))
                if (m->msg == CURLMSG_DONE) finished(m->easy_handle, m->data.result);
            endSilentStreams();
            deliver();
            curl_multi_poll(multi, nullptr, 0, wakeInMs(), nullptr);
        }
        if (auth == Auth::SigningIn && !renewing)
            send([](CurlRealtimeDatabase& o) {
                o.finishSignIn({SignInResult::Status::Canceled, {}});
            });
    }

    int wakeInMs() const {
        // Often enough for held first events to be released on time.
        double wait = 0.25;
        auto t = Clock::now();
        auto until = [&](Clock::time_point at) {
            wait = std::min(wait, std::chrono::duration<double>(at - t).count());
        };
        if (auth == Auth::SignedIn && !dbUrl.empty())
            for (auto& [loc, s] : streams)
                if (!s.easy && !s.wantsToken) until(s.retryAt);
        return std::max(0, static_cast<int>(wait * 1000));
    }

    CURL* start(std::unique_ptr<Transfer> t, double timeoutSeconds) {
        return start(std::move(t), timeoutSeconds, opt.connectTimeoutSeconds);
    }

    CURL* start(std::unique_ptr<Transfer> t, double timeoutSeconds, double connectSeconds) {
        CURL* easy = curl_easy_init();
        if (!easy) return nullptr;
        t->net = this;
        t->easy = easy;
        curl_easy_setopt(easy, CURLOPT_URL, t->url.c_str());
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connectSeconds * 1000));
        curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(timeoutSeconds * 1000));
        curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, t->errbuf);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, onBody);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, t.get());
        if (!t->post.empty() || t->kind == Transfer::Kind::SignUp ||
            t->kind == Transfer::Kind::Renew) {
            curl_easy_setopt(easy, CURLOPT_POST, 1L);
            curl_easy_setopt(easy, CURLOPT_POSTFIELDS, t->post.c_str());
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                             static_cast<curl_off_t>(t->post.size()));
        }
        if (t->headers) curl_easy_setopt(easy, CURLOPT_HTTPHEADER, t->headers);
        // A probe only connects; a stream lives long, so TCP checks on its peer too.
        if (t->kind == Transfer::Kind::Probe) curl_easy_setopt(easy, CURLOPT_CONNECT_ONLY, 1L);
        if (t->kind == Transfer::Kind::Stream) curl_easy_setopt(easy, CURLOPT_TCP_KEEPALIVE, 1L);
        transfers.emplace(easy, std::move(t));
        curl_multi_add_handle(multi, easy);
        return easy;
    }

    static std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user) {
        auto* t = static_cast<Transfer*>(user);
        std::size_t n = size * count;
        return t->net->received(*t, std::string_view(data, n)) ? n : 0;
    }

    std::string why(const Transfer& t, CURLcode rc) const {
        return hide(t.errbuf[0] ? std::string(t.errbuf) : std::string(curl_easy_strerror(rc)));
    }

    void finished(CURL* easy, CURLcode rc) {
        auto it = transfers.find(easy);
        if (it == transfers.end()) return;
        std::unique_ptr<Transfer> t = std::move(it->second);
        transfers.erase(it);
        long code = 0, osErrno = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
        curl_easy_getinfo(easy, CURLINFO_OS_ERRNO, &osErrno);
        std::string redirectTo;
        if (char* r = nullptr; curl_easy_getinfo(easy, CURLINFO_REDIRECT_URL, &r) == CURLE_OK && r)
            redirectTo = r;
        curl_multi_remove_handle(multi, easy);
        curl_easy_cleanup(easy);
        switch (t->kind) {
            case Transfer::Kind::Probe: {
                bool ok = reachedTheHost(rc, osErrno);
                send([id = t->probeId, ok](CurlRealtimeDatabase& o) { o.finishProbe(id, ok); });
                break;
            }
            case Transfer::Kind::SignUp:
                signedUp(*t, rc, code);
                break;
            case Transfer::Kind::Renew:
                renewed(*t, rc, code);
                break;
            case Transfer::Kind::Stream:
                streamEnded(*t, rc, code, redirectTo);
                break;
        }
    }

    // ---- reachability ----

    void startProbe(int id, const std::string& url) {
        auto fail = [&] { send([id](CurlRealtimeDatabase& o) { o.finishProbe(id, false); }); };
        if (auto v = checkServiceBase(url); !v) {
            log(LogLevel::Warning, "Remote database: remote.databaseUrl is not used: " + v.why);
            fail();
            return;
        }
        auto t = std::make_unique<Transfer>();
        t->kind = Transfer::Kind::Probe;
        t->probeId = id;
        t->url = url;
        double limit = opt.probeTimeoutSeconds;
        CURL* easy = start(std::move(t), limit * 2, std::min(opt.connectTimeoutSeconds, limit));
        if (!easy) return fail();
    }

    // ---- signing in and renewing ----

    void beginSignIn() {
        if (auth != Auth::None) return;
        auth = Auth::SigningIn;
        startSignUp();
    }

    void startSignUp() {
        std::string problem;
        if (apiKey.empty())
            problem = "no API key is configured (setting remote.apiKey)";
        else if (auto v = checkServiceBase(identityUrl); !v)
            problem = "remote.identityUrl is not used: " + v.why;
        if (!problem.empty()) return signUpFailed(problem);
        auto t = std::make_unique<Transfer>();
        t->kind = Transfer::Kind::SignUp;
        t->url = identity::signUpUrl(identityUrl, apiKey);
        t->post = identity::kSignUpBody;
        t->headers = curl_slist_append(nullptr, "Content-Type: application/json");
        t->headers = curl_slist_append(t->headers, "Expect:");
        if (!start(std::move(t), opt.requestTimeoutSeconds))
            signUpFailed("cannot start a transfer");
    }

    void signedUp(const Transfer& t, CURLcode rc, long code) {
        std::optional<identity::Tokens> tokens;
        if (rc == CURLE_OK && code >= 200 && code < 300) tokens = identity::readSignUp(t.body);
        if (!tokens) return signUpFailed(failure(t, rc, code));
        useTokens(*tokens);
        if (auth == Auth::SigningIn) {
            auth = Auth::SignedIn;
            send([](CurlRealtimeDatabase& o) {
                o.finishSignIn({SignInResult::Status::Completed, {}});
            });
        } else {
            log(LogLevel::Info, "Remote database: signed in again");
        }
        signUpNext = false;
    }

    void signUpFailed(const std::string& problem) {
        if (auth == Auth::SigningIn) {
            auth = Auth::Failed;
            send([p = hide(problem)](CurlRealtimeDatabase& o) {
                o.finishSignIn({SignInResult::Status::Faulted, p});
            });
            return;
        }
        renewLater(problem);
    }

    std::string failure(const Transfer& t, CURLcode rc, long code) const {
        if (rc != CURLE_OK) return why(t, rc);
        std::string m = identity::errorMessage(t.body);
        if (code >= 400) return hide("HTTP " + std::to_string(code) + (m.empty() ? "" : ": " + m));
        return "the answer carries no token";
    }

    void useTokens(const identity::Tokens& tk) {
        idToken = tk.idToken;
        refreshToken = tk.refreshToken;
        renewAt = Clock::now() + std::chrono::milliseconds(static_cast<long long>(
                                     identity::renewAfterSeconds(tk.expiresInSeconds) * 1000));
        renewing = false;
        renewFailures = 0;
        for (auto& [loc, s] : streams) s.wantsToken = false;
    }

    void maybeRenew() {
        if (auth != Auth::SignedIn || renewing) return;
        auto t = Clock::now();
        bool wanted = t >= renewAt || std::any_of(streams.begin(), streams.end(),
                                                  [](auto& kv) { return kv.second.wantsToken; });
        if (!wanted || t < renewRetryAt) return;
        renewing = true;
        if (signUpNext) return startSignUp();
        if (auto v = checkServiceBase(tokenUrl); !v) {
            renewLater("remote.tokenUrl is not used: " + v.why);
            return;
        }
        auto tr = std::make_unique<Transfer>();
        tr->kind = Transfer::Kind::Renew;
        tr->url = identity::refreshUrl(tokenUrl, apiKey);
        tr->post = identity::refreshBody(refreshToken);
        tr->headers = curl_slist_append(nullptr, "Content-Type: application/x-www-form-urlencoded");
        tr->headers = curl_slist_append(tr->headers, "Expect:");
        if (!start(std::move(tr), opt.requestTimeoutSeconds)) renewLater("cannot start a transfer");
    }

    void renewed(const Transfer& t, CURLcode rc, long code) {
        std::optional<identity::Tokens> tokens;
        if (rc == CURLE_OK && code >= 200 && code < 300) tokens = identity::readRefresh(t.body);
        if (tokens) return useTokens(*tokens);
        if (rc == CURLE_OK && code >= 400 && code < 500) {
            // The renewal token itself is refused: start over with a new sign-in
            // as far as the pacing allows.
            auto pause = pacing.signUpAgain(identity::errorMessage(t.body));
            if (!pause) return renewLater(failure(t, rc, code) + "; " + kSignedUpOnceAlready);
            log(LogLevel::Info, "Remote database: the sign-in could not be renewed (" +
                                    failure(t, rc, code) + "); signing in again");
            renewing = false;
            signUpNext = true;
            renewRetryAt = *pause > 0 ? Clock::now() + std::chrono::milliseconds(
                                                           static_cast<long long>(*pause * 1000))
                                      : Clock::time_point{};
            return;
        }
        renewLater(failure(t, rc, code));
    }

    void renewLater(const std::string& problem) {
        renewing = false;
        ++renewFailures;
        double d = backoff(renewFailures);
        renewRetryAt = Clock::now() + std::chrono::milliseconds(static_cast<long long>(d * 1000));
        log(LogLevel::Info, "Remote database: the sign-in could not be renewed (" + problem +
                                "); trying again in " + seconds1(d) + " s");
    }

    double backoff(int failures) { return pacing.backoff(failures); }

    // ---- streams ----

    void reconcile() {
        auto wanted = sync.wantedStreams();
        for (auto it = streams.begin(); it != streams.end();) {
            if (std::find(wanted.begin(), wanted.end(), it->first) != wanted.end()) {
                ++it;
                continue;
            }
            if (it->second.easy) drop(it->second.easy);
            it = streams.erase(it);
        }
        if (auth != Auth::SignedIn || dbUrl.empty()) return;
        auto t = Clock::now();
        for (auto& loc : wanted) {
            StreamState& s = streams[loc];
            if (s.easy || s.wantsToken || t < s.retryAt) continue;
            openStream(loc, s);
        }
    }

    // A stream that stays quiet past the keep-alives is dead, whatever TCP
    // thinks (a server that hangs, a network that went away without a word).
    void endSilentStreams() {
        auto t = Clock::now();
        auto limit = std::chrono::milliseconds(static_cast<long long>(opt.silenceSeconds * 1000));
        std::vector<CURL*> silent;
        for (auto& [easy, tr] : transfers)
            if (tr->kind == Transfer::Kind::Stream && t - tr->lastHeard > limit)
                silent.push_back(easy);
        for (CURL* easy : silent) {
            auto it = transfers.find(easy);
            std::unique_ptr<Transfer> tr = std::move(it->second);
            transfers.erase(it);
            curl_multi_remove_handle(multi, easy);
            curl_easy_cleanup(easy);
            tr->stop = "nothing arrived for " + seconds1(opt.silenceSeconds) + " s";
            streamEnded(*tr, CURLE_OK, 0, {});
        }
    }

    void drop(CURL* easy) {
        auto it = transfers.find(easy);
        if (it == transfers.end()) return;
        curl_multi_remove_handle(multi, easy);
        curl_easy_cleanup(easy);
        transfers.erase(it);
    }

    std::string withToken(const std::string& url) const {
        if (url.find("?auth=") != std::string::npos || url.find("&auth=") != std::string::npos)
            return url;
        return url + (url.find('?') == std::string::npos ? "?" : "&") + "auth=" + escape(idToken);
    }

    void openStream(const std::string& loc, StreamState& s) {
        auto t = std::make_unique<Transfer>();
        t->kind = Transfer::Kind::Stream;
        t->stream = loc;
        t->token = idToken;
        t->sse = std::make_unique<SseReader>(opt.maxEventBytes);
        if (!s.redirect.empty()) {
            t->url = withToken(s.redirect);
            s.redirect.clear();
        } else {
            std::string path;
            for (auto& part : splitDbPath(loc)) path += "/" + escape(part);
            t->url = withToken(dbUrl + (path.empty() ? "/" : path) + ".json");
        }
        t->headers = curl_slist_append(nullptr, "Accept: text/event-stream");
        t->headers = curl_slist_append(t->headers, "Cache-Control: no-cache");
        CURL* easy = start(std::move(t), 0);
        if (!easy) return retryLater(loc, s, "cannot start a transfer");
        s.easy = easy;
    }

    bool received(Transfer& t, std::string_view bytes) {
        t.lastHeard = Clock::now();
        if (t.kind != Transfer::Kind::Stream || t.streaming == 0) {
            if (t.body.size() + bytes.size() > t.cap) {
                t.stop = "the answer is too large";
                return false;
            }
            t.body.append(bytes);
            return true;
        }
        if (t.streaming < 0) {
            long code = 0;
            char* type = nullptr;
            curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &code);
            curl_easy_getinfo(t.easy, CURLINFO_CONTENT_TYPE, &type);
            std::string ct = type ? type : "";
            std::transform(ct.begin(), ct.end(), ct.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            t.streaming = code == 200 && ct.find("text/event-stream") != std::string::npos ? 1 : 0;
            if (t.streaming == 0) return received(t, bytes);
        }
        std::vector<SseEvent> events;
        bool whole = t.sse->feed(bytes, events);
        for (auto& e : events)
            if (!event(t, e)) return false;
        if (!whole) {
            t.stop = "an event larger than " + std::to_string(opt.maxEventBytes) + " bytes arrived";
            return false;
        }
        return true;
    }

    // One event of a stream; false ends the stream.
    bool event(Transfer& t, const SseEvent& e) {
        if (e.type == "put" || e.type == "patch") {
            bool whole = false;
            if (auto problem = sync.apply(t.stream, e.type, e.data, &whole)) {
                t.stop = *problem;
                return false;
            }
            if (whole) {
                StreamState& s = streams[t.stream];
                s.failures = 0;
                s.hops = 0;
                s.tokenRetries = 0;
            }
            deliver();
            return true;
        }
        if (e.type == "cancel") {
            t.cancelled = true;
            log(LogLevel::Info,
                "Remote database: reading " + place(t.stream) + " is no longer permitted");
            sync.refuse(t.stream, "Permission denied", now());
            deliver();
            return false;
        }
        if (e.type == "auth_revoked") {
            t.revoked = true;
            return false;
        }
        return true;  // keep-alive, and events this client does not know
    }

    void streamEnded(const Transfer& t, CURLcode rc, long code, const std::string& redirectTo) {
        auto it = streams.find(t.stream);
        if (it == streams.end()) return;
        StreamState& s = it->second;
        s.easy = nullptr;
        if (t.cancelled) return;
        if (t.revoked) {
            auto at = Clock::now();
            double d = pacing.revoked(now());
            s.retryAt = at + std::chrono::milliseconds(static_cast<long long>(d * 1000));
            log(LogLevel::Info,
                "Remote database: the sign-in token of the stream of " + place(t.stream) +
                    " was revoked; renewing it" +
                    (d > 0 ? " and opening the stream again in " + seconds1(d) + " s"
                           : std::string()));
            s.wantsToken = t.token == idToken;
            return;
        }
        if (!t.stop.empty()) return retryLater(t.stream, s, t.stop);
        if (t.streaming == 1)
            return retryLater(t.stream, s,
                              rc == CURLE_OK ? "the database closed the stream" : why(t, rc));
        if (code == 301 || code == 302 || code == 303 || code == 307 || code == 308) {
            if (redirectTo.empty()) return retryLater(t.stream, s, "a redirect without an address");
            if (++s.hops > opt.maxRedirects) return retryLater(t.stream, s, "too many redirects");
            if (!checkAddressForSecrets(redirectTo))
                return retryLater(t.stream, s,
                                  "a redirect to an address that may not carry the sign-in token");
            s.redirect = redirectTo;
            s.retryAt = {};
            return;
        }
        std::string m = identity::errorMessage(t.body);
        if (code == 401 || code == 403) {
            if (isPermissionRefusal(m)) {
                log(LogLevel::Info,
                    "Remote database: reading " + place(t.stream) + " is not permitted");
                sync.refuse(t.stream, m, now());
                deliver();
                return;
            }
            if (s.tokenRetries++ < 2) {
                log(LogLevel::Info, "Remote database: the sign-in token was not accepted (" +
                                        hide(m) + "); renewing it");
                s.wantsToken = t.token == idToken;
                return;
            }
            return retryLater(t.stream, s, "the sign-in token was not accepted (" + hide(m) + ")");
        }
        if (code >= 400)
            return retryLater(t.stream, s,
                              "HTTP " + std::to_string(code) + (m.empty() ? "" : ": " + hide(m)));
        if (rc != CURLE_OK) return retryLater(t.stream, s, why(t, rc));
        retryLater(t.stream, s, "the answer is not an event stream");
    }

    void retryLater(const std::string& loc, StreamState& s, const std::string& problem) {
        ++s.failures;
        s.hops = 0;
        s.redirect.clear();
        double d = backoff(s.failures);
        s.retryAt = Clock::now() + std::chrono::milliseconds(static_cast<long long>(d * 1000));
        log(LogLevel::Info, "Remote database: the stream of " + place(loc) + " stopped (" +
                                problem + "); connecting again in " + seconds1(d) + " s");
    }

    CurlRealtimeDatabase& owner;
    Options opt;
    CURLM* multi = nullptr;
    std::thread thread;
    std::mutex mutex;  // guards inbox, outbox and stopping
    std::vector<std::function<void(Net&)>> inbox;
    std::vector<std::function<void(CurlRealtimeDatabase&)>> outbox;
    bool stopping = false;

    // The network thread's own.
    DbSync sync;
    std::string apiKey, identityUrl, tokenUrl, dbUrl;
    Auth auth = Auth::None;
    bool renewing = false, signUpNext = false;
    std::string idToken, refreshToken;
    Clock::time_point renewAt{}, renewRetryAt{};
    int renewFailures = 0;
    std::map<std::string, StreamState> streams;
    std::map<CURL*, std::unique_ptr<Transfer>> transfers;
    DbPacing pacing{opt.firstRetrySeconds, opt.maxRetrySeconds};
};

// ---- the main thread's side ---------------------------------------------------------------

CurlRealtimeDatabase::CurlRealtimeDatabase() : CurlRealtimeDatabase(Options{}) {}

CurlRealtimeDatabase::CurlRealtimeDatabase(Options options)
    : net_(std::make_unique<Net>(*this, options)) {}

CurlRealtimeDatabase::~CurlRealtimeDatabase() {
    net_.reset();  // joins the network thread before the handlers go
}

void CurlRealtimeDatabase::checkReachable(const std::string& url, std::function<void(bool)> done) {
    int id = nextId_++;
    probes_[id] = std::move(done);
    net_->post([id, url](Net& n) { n.startProbe(id, url); });
}

void CurlRealtimeDatabase::signInAnonymously(std::function<void(const SignInResult&)> done) {
    signInDone_ = std::move(done);
    auto setting = [](const char* key, const char* fallback) {
        return Engine::hasCurrent() ? settings().getOr(key, fallback) : std::string(fallback);
    };
    std::string key = setting("remote.apiKey", "");
    std::string ident = setting("remote.identityUrl", kIdentityDefault);
    std::string token = setting("remote.tokenUrl", kTokenDefault);
    net_->post([key, ident, token](Net& n) {
        n.apiKey = key;
        n.identityUrl = ident;
        n.tokenUrl = token;
        n.beginSignIn();
    });
}

void CurlRealtimeDatabase::setDatabaseUrl(const std::string& url) {
    std::string u = url;
    while (!u.empty() && u.back() == '/') u.pop_back();
    if (auto v = checkServiceBase(u); !v) {
        logWarning("Remote database: remote.databaseUrl is not used: " + v.why);
        u.clear();
    }
    net_->post([u](Net& n) { n.dbUrl = u; });
}

void CurlRealtimeDatabase::subscribeValue(const std::string& path, ValueChangedHandler handler) {
    int id = nextId_++;
    handlers_.add(id, std::move(handler));
    net_->post([id, path](Net& n) { n.sync.subscribe(id, DbSync::Kind::Value, path); });
}

void CurlRealtimeDatabase::subscribeChildAdded(const std::string& path,
                                               ChildChangedHandler handler) {
    int id = nextId_++;
    handlers_.add(id, std::move(handler));
    net_->post([id, path](Net& n) { n.sync.subscribe(id, DbSync::Kind::ChildAdded, path); });
}

void CurlRealtimeDatabase::dispatch() {
    std::vector<std::function<void(CurlRealtimeDatabase&)>> work;
    {
        std::lock_guard lock(net_->mutex);
        work.swap(net_->outbox);
    }
    for (auto& w : work) {
        try {
            w(*this);
        } catch (const std::exception& e) {
            logError(std::string("A database callback stopped on an error: ") + e.what());
        }
    }
}

void CurlRealtimeDatabase::finishProbe(int id, bool reachable) {
    auto it = probes_.find(id);
    if (it == probes_.end()) return;
    auto done = std::move(it->second);
    probes_.erase(it);
    if (done) done(reachable);
}

void CurlRealtimeDatabase::finishSignIn(const SignInResult& result) {
    auto done = std::move(signInDone_);
    signInDone_ = nullptr;
    if (done) done(result);
}

std::unique_ptr<RealtimeDatabase> makeHostedDatabase() {
    return std::make_unique<CurlRealtimeDatabase>();
}

}  // namespace ll
