#include "remote_standin.h"

#include "platform/remote/db_sync.h"

#include "loopback_server.h"

#include <httplib.h>

#include <deque>
#include <random>

namespace standin {

using ll::Json;
using Clock = std::chrono::steady_clock;

namespace {

std::string event(const char* type, const Json& data) {
    return std::string("event: ") + type + "\ndata: " + data.dump() + "\n\n";
}

const std::string kKeepAlive = "event: keep-alive\ndata: null\n\n";
const std::string kCancel = "event: cancel\ndata: null\n\n";
const std::string kRevoked = "event: auth_revoked\ndata: \"credential is no longer valid\"\n\n";

// The part of `path` below `location`, as the stream writes it ("/a/b").
std::string below(const std::string& location, const std::string& path) {
    auto l = ll::splitDbPath(location), p = ll::splitDbPath(path);
    std::string out;
    for (std::size_t k = l.size(); k < p.size(); ++k) out += "/" + p[k];
    return out.empty() ? "/" : out;
}

void identityError(httplib::Response& rs, int status, const std::string& message) {
    Json e = {{"error",
               {{"code", status},
                {"message", message},
                {"errors", {{{"message", message}, {"domain", "global"}, {"reason", "invalid"}}}},
                {"status", "INVALID_ARGUMENT"}}}};
    rs.status = status;
    rs.set_content(e.dump(), "application/json");
}

void databaseError(httplib::Response& rs, int status, const std::string& message) {
    rs.status = status;
    rs.set_content(Json{{"error", message}}.dump(), "application/json");
}

std::string queryOf(const httplib::Request& rq) {
    std::string q;
    for (auto& [k, v] : rq.params) q += (q.empty() ? "" : "&") + k + "=" + v;
    return q;
}

bool truthy(const std::string& v) {
    return v == "1" || v == "true" || v == "on" || v.empty();
}

}  // namespace

struct RemoteServer::Conn {
    std::string path;
    Clock::time_point expires;
    Clock::time_point nextKeepAlive;
    std::deque<std::string> out;
    bool closing = false;  // ends cleanly once what is queued is sent
    bool kill = false;     // ends at once, without a closing event
};

Json sampleTree() {
    return {
        {"enableBannerAd", "false"},
        {"enableInterstitialOnLevelSelection", "false"},
        {"enableInterstitials", "false"},
        {"enableNativeAds", "false"},
        {"enableOurAppsBanner", "false"},
        {"enableRewardVideo", "false"},
        {"enableRotationAdsPolicy", "false"},
        {"enableUnityAds", "false"},
        {"interstitialOnLaunch", "false"},
        {"ratingFrequency", 3},
        {"OurAppsSlides",
         {{"ourApp1icon", "https://example.org/learner-lane/promo/sign-quiz-banner.png"},
          {"ourApp1Link", "https://example.org/learner-lane/apps/sign-quiz"}}},
        {"OurAppsInterstitial",
         {{"-Nsample01",
           {{"icon", "https://example.org/learner-lane/promo/sign-quiz.png"},
            {"link", "https://example.org/learner-lane/apps/sign-quiz"}}},
          {"-Nsample02",
           {{"icon", "https://example.org/learner-lane/promo/parking-practice.png"},
            {"link", "https://example.org/learner-lane/apps/parking-practice"}}},
          {"-Nsample03",
           {{"icon", "https://example.org/learner-lane/promo/highway-code.png"},
            {"link", "https://example.org/learner-lane/apps/highway-code"}}}}},
    };
}

RemoteServer::RemoteServer(std::string apiKey, Json tree)
    : apiKey_(std::move(apiKey)), http_(std::make_unique<httplib::Server>()) {
    ll::writeDbValue(tree_, "", tree);
    // Every open stream holds a worker.
    http_->new_task_queue = [] { return new httplib::ThreadPool(64); };
    routes();
}

ll::Json RemoteServer::appSettings() const {
    return {{"remote",
             {{"databaseUrl", baseUrl()},
              {"apiKey", apiKey_},
              {"identityUrl", baseUrl()},
              {"tokenUrl", baseUrl()}}}};
}

RemoteServer::~RemoteServer() {
    stop();
}

int RemoteServer::start(int port) {
    port_ = standin::listenOnLoopback(*http_, port, thread_);
    return port_;
}

void RemoteServer::stop() {
    if (!thread_.joinable()) return;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        for (auto& c : conns_) c->kill = true;
    }
    changed_.notify_all();
    http_->stop();
    thread_.join();
}

std::string RemoteServer::issueToken() {
    static thread_local std::mt19937_64 rng{std::random_device{}()};
    const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string t = "standin." + std::to_string(++serial_) + ".";
    for (int k = 0; k < 32; ++k) t += alphabet[rng() % 64];
    return t;
}

void RemoteServer::remember(const Received& r) {
    std::lock_guard lock(mutex_);
    received_.push_back(r);
}

bool RemoteServer::readable(const std::string& path) const {
    for (auto& d : denied_)
        if (ll::dbPathCovers(d, path) || ll::dbPathCovers(path, d)) return false;
    return true;
}

void RemoteServer::routes() {
    auto pause = [this] {
        int ms;
        {
            std::lock_guard lock(mutex_);
            ms = delayMs_;
        }
        if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    };
    auto record = [this](const httplib::Request& rq) {
        remember({rq.method, rq.path, queryOf(rq), rq.get_header_value("Content-Type"),
                  rq.get_header_value("Accept"), rq.body});
    };

    // Pages of any origin may read the answers, as the web player (a page of
    // another origin) must (CORS); the sign-up's JSON POST is preflighted,
    // and every preflight is answered.
    http_->set_post_routing_handler([](const httplib::Request&, httplib::Response& rs) {
        rs.set_header("Access-Control-Allow-Origin", "*");
    });
    http_->Options(R"(/.*)", [](const httplib::Request&, httplib::Response& rs) {
        rs.set_header("Access-Control-Allow-Methods", "GET, POST");
        rs.set_header("Access-Control-Allow-Headers", "Content-Type");
        rs.set_header("Access-Control-Max-Age", "600");
        rs.status = 204;
    });

    http_->Post("/v1/accounts:signUp", [=, this](const httplib::Request& rq,
                                                 httplib::Response& rs) {
        record(rq);
        pause();
        std::lock_guard lock(mutex_);
        if (rq.get_param_value("key") != apiKey_)
            return identityError(rs, 400, "API key not valid. Please pass a valid API key.");
        if (signUpStatus_ != 0)
            return identityError(rs, signUpStatus_,
                                 signUpMessage_.empty() ? "OPERATION_NOT_ALLOWED" : signUpMessage_);
        Json body = Json::parse(rq.body, nullptr, false);
        if (!body.is_object()) return identityError(rs, 400, "INVALID_JSON_PAYLOAD");
        ++stats_.signUps;
        std::string id = issueToken(), refresh = issueToken();
        idTokens_[id] =
            Clock::now() + std::chrono::milliseconds(static_cast<long long>(lifetime_ * 1000));
        refreshTokens_.insert(refresh);
        Json a = {{"kind", "identitytoolkit#SignupNewUserResponse"},
                  {"idToken", id},
                  {"refreshToken", refresh},
                  {"expiresIn", std::to_string(static_cast<long long>(lifetime_ + 0.5))},
                  {"localId", "anon" + std::to_string(stats_.signUps)}};
        rs.set_content(a.dump(), "application/json");
    });

    http_->Post("/v1/token", [=, this](const httplib::Request& rq, httplib::Response& rs) {
        record(rq);
        pause();
        std::lock_guard lock(mutex_);
        if (rq.get_param_value("key") != apiKey_)
            return identityError(rs, 400, "API key not valid. Please pass a valid API key.");
        httplib::Params form;
        httplib::detail::parse_query_text(rq.body, form);
        auto field = [&](const char* name) {
            auto it = form.find(name);
            return it == form.end() ? std::string() : it->second;
        };
        if (field("grant_type") != "refresh_token")
            return identityError(rs, 400, "INVALID_GRANT_TYPE");
        std::string refresh = field("refresh_token");
        if (refuseRenewals_ || !refreshTokens_.count(refresh))
            return identityError(rs, 400, "INVALID_REFRESH_TOKEN");
        ++stats_.renewals;
        std::string id = issueToken();
        idTokens_[id] =
            Clock::now() + std::chrono::milliseconds(static_cast<long long>(lifetime_ * 1000));
        std::string expires = std::to_string(static_cast<long long>(lifetime_ + 0.5));
        Json a = {{"access_token", id},       {"expires_in", expires}, {"token_type", "Bearer"},
                  {"refresh_token", refresh}, {"id_token", id},        {"user_id", "anon"},
                  {"project_id", "standin"}};
        rs.set_content(a.dump(), "application/json");
    });

    http_->Get(R"((/.*)\.json)", [=, this](const httplib::Request& rq, httplib::Response& rs) {
        record(rq);
        pause();
        std::string path = ll::joinDbPath(rq.matches[1].str(), "");
        bool stream = rq.get_header_value("Accept").find("text/event-stream") != std::string::npos;
        std::unique_lock lock(mutex_);
        if (stream &&
            (redirect_ == "loop" || (redirect_ == "once" && !rq.has_param("redirected")))) {
            ++stats_.redirects;
            rs.status = 307;
            rs.set_header("Location", rq.path + (redirect_ == "once" ? "?redirected=1" : ""));
            return;
        }
        std::string auth = rq.get_param_value("auth");
        auto token = idTokens_.find(auth);
        if (auth.empty()) return databaseError(rs, 401, "Permission denied");
        if (token == idTokens_.end()) return databaseError(rs, 401, "Could not parse auth token.");
        if (Clock::now() >= token->second) return databaseError(rs, 401, "Auth token is expired");
        if (!readable(path)) return databaseError(rs, 401, "Permission denied");
        if (!stream) {
            rs.set_content(ll::readDbValue(tree_, path).dump(), "application/json");
            return;
        }
        auto conn = std::make_shared<Conn>();
        conn->path = path;
        conn->expires = token->second;
        conn->nextKeepAlive = Clock::now() + std::chrono::milliseconds(keepAliveMs_);
        conn->out.push_back(event("put", {{"path", "/"}, {"data", ll::readDbValue(tree_, path)}}));
        conns_.push_back(conn);
        ++stats_.streamsOpened;
        ++stats_.streamsOpen;
        lock.unlock();
        rs.set_header("Cache-Control", "no-cache");
        rs.set_chunked_content_provider(
            "text/event-stream",
            [this, conn](std::size_t, httplib::DataSink& sink) {
                std::unique_lock l(mutex_);
                for (;;) {
                    if (conn->kill || stopping_) return false;
                    auto now = Clock::now();
                    if (!conn->closing && now >= conn->expires) {
                        conn->out.push_back(kRevoked);
                        conn->closing = true;
                    }
                    if (!silent_ && !conn->out.empty()) {
                        std::string chunk;
                        while (!conn->out.empty()) {
                            chunk += conn->out.front();
                            conn->out.pop_front();
                        }
                        l.unlock();
                        bool ok = sink.write(chunk.data(), chunk.size());
                        l.lock();
                        if (!ok) return false;
                        if (conn->closing && conn->out.empty()) sink.done();
                        return true;
                    }
                    if (!silent_ && now >= conn->nextKeepAlive) {
                        conn->out.push_back(kKeepAlive);
                        conn->nextKeepAlive = now + std::chrono::milliseconds(keepAliveMs_);
                        continue;
                    }
                    changed_.wait_for(l, std::chrono::milliseconds(20));
                }
            },
            [this, conn](bool) {
                std::lock_guard l(mutex_);
                std::erase(conns_, conn);
                --stats_.streamsOpen;
            });
    });

    // ---- the control interface ----
    auto control = [this](const char* verb, auto handle) {
        http_->Post(std::string("/_standin/") + verb,
                    [handle](const httplib::Request& rq, httplib::Response& rs) {
                        handle(rq, rs);
                        if (rs.body.empty()) rs.set_content("{\"ok\":true}\n", "application/json");
                    });
    };
    auto jsonBody = [](const httplib::Request& rq, httplib::Response& rs) -> std::optional<Json> {
        Json j = Json::parse(rq.body, nullptr, false);
        if (j.is_discarded()) {
            rs.status = 400;
            rs.set_content("{\"error\":\"the body is not JSON\"}\n", "application/json");
            return std::nullopt;
        }
        return j;
    };
    control("set", [=, this](const httplib::Request& rq, httplib::Response& rs) {
        if (auto j = jsonBody(rq, rs)) set(rq.get_param_value("path"), *j);
    });
    control("patch", [=, this](const httplib::Request& rq, httplib::Response& rs) {
        if (auto j = jsonBody(rq, rs)) {
            if (!j->is_object()) {
                rs.status = 400;
                rs.set_content("{\"error\":\"a patch is a JSON object\"}\n", "application/json");
                return;
            }
            patch(rq.get_param_value("path"), *j);
        }
    });
    control("delete", [this](const httplib::Request& rq, httplib::Response&) {
        remove(rq.get_param_value("path"));
    });
    control("drop", [this](const httplib::Request&, httplib::Response&) { dropStreams(); });
    control("revoke", [this](const httplib::Request&, httplib::Response&) { revokeAuth(); });
    control("delay", [this](const httplib::Request& rq, httplib::Response&) {
        setDelayMs(std::atoi(rq.get_param_value("ms").c_str()));
    });
    control("lifetime", [this](const httplib::Request& rq, httplib::Response&) {
        setTokenLifetime(std::atof(rq.get_param_value("seconds").c_str()));
    });
    control("keepalive", [this](const httplib::Request& rq, httplib::Response&) {
        setKeepAliveMs(std::atoi(rq.get_param_value("ms").c_str()));
    });
    control("deny", [this](const httplib::Request& rq, httplib::Response&) {
        deny(rq.get_param_value("path"), truthy(rq.get_param_value("on")));
    });
    control("silent", [this](const httplib::Request& rq, httplib::Response&) {
        setSilent(truthy(rq.get_param_value("on")));
    });
    control("raw", [this](const httplib::Request& rq, httplib::Response&) { sendRaw(rq.body); });
    control("redirect", [this](const httplib::Request& rq, httplib::Response&) {
        setRedirect(rq.get_param_value("mode"));
    });
    control("refuserenewals", [this](const httplib::Request& rq, httplib::Response&) {
        refuseRenewals(truthy(rq.get_param_value("on")));
    });
    control("failsignup", [this](const httplib::Request& rq, httplib::Response&) {
        failSignUp(std::atoi(rq.get_param_value("status").c_str()), rq.get_param_value("message"));
    });
    http_->Get("/_standin/state", [this](const httplib::Request&, httplib::Response& rs) {
        Json s = statsJson();
        {
            std::lock_guard lock(mutex_);
            s["tree"] = tree_;
        }
        rs.set_content(s.dump(2) + "\n", "application/json");
    });
}

// ---- the tree ----

void RemoteServer::emitChange(const std::string& path, const char* kind, const Json& data) {
    for (auto& c : conns_) {
        if (c->closing || c->kill) continue;
        if (ll::dbPathCovers(c->path, path))
            c->out.push_back(event(kind, {{"path", below(c->path, path)}, {"data", data}}));
        else if (ll::dbPathCovers(path, c->path))
            c->out.push_back(
                event("put", {{"path", "/"}, {"data", ll::readDbValue(tree_, c->path)}}));
    }
    changed_.notify_all();
}

void RemoteServer::set(const std::string& path, const Json& value) {
    std::lock_guard lock(mutex_);
    ll::writeDbValue(tree_, path, value);
    emitChange(ll::joinDbPath(path, ""), "put", ll::normalizeDbValue(value));
}

void RemoteServer::patch(const std::string& path, const Json& children) {
    std::lock_guard lock(mutex_);
    Json sent = Json::object();
    for (auto it = children.begin(); it != children.end(); ++it) {
        ll::writeDbValue(tree_, ll::joinDbPath(path, it.key()), *it);
        sent[it.key()] = ll::normalizeDbValue(*it);
    }
    emitChange(ll::joinDbPath(path, ""), "patch", sent);
}

Json RemoteServer::get(const std::string& path) const {
    std::lock_guard lock(mutex_);
    return ll::readDbValue(tree_, path);
}

// ---- faults ----

void RemoteServer::closeAll(const std::string& lastEvent) {
    for (auto& c : conns_) {
        if (c->closing || c->kill) continue;
        c->out.push_back(lastEvent);
        c->closing = true;
    }
    changed_.notify_all();
}

void RemoteServer::dropStreams() {
    std::lock_guard lock(mutex_);
    for (auto& c : conns_) c->kill = true;
    changed_.notify_all();
}

void RemoteServer::revokeAuth() {
    std::lock_guard lock(mutex_);
    idTokens_.clear();
    closeAll(kRevoked);
}

void RemoteServer::setTokenLifetime(double seconds) {
    std::lock_guard lock(mutex_);
    lifetime_ = seconds > 0 ? seconds : 3600;
}

void RemoteServer::setDelayMs(int ms) {
    std::lock_guard lock(mutex_);
    delayMs_ = std::max(0, ms);
}

void RemoteServer::deny(const std::string& path, bool refused) {
    std::lock_guard lock(mutex_);
    std::string p = ll::joinDbPath(path, "");
    if (!refused) {
        denied_.erase(p);
        return;
    }
    denied_.insert(p);
    for (auto& c : conns_) {
        if (c->closing || c->kill || readable(c->path)) continue;
        c->out.push_back(kCancel);
        c->closing = true;
    }
    changed_.notify_all();
}

void RemoteServer::setSilent(bool silent) {
    std::lock_guard lock(mutex_);
    silent_ = silent;
    changed_.notify_all();
}

void RemoteServer::sendRaw(const std::string& bytes) {
    std::lock_guard lock(mutex_);
    for (auto& c : conns_)
        if (!c->closing && !c->kill) c->out.push_back(bytes);
    changed_.notify_all();
}

void RemoteServer::setRedirect(const std::string& mode) {
    std::lock_guard lock(mutex_);
    redirect_ = mode == "off" ? "" : mode;
}

void RemoteServer::setKeepAliveMs(int ms) {
    std::lock_guard lock(mutex_);
    keepAliveMs_ = std::max(10, ms);
}

void RemoteServer::failSignUp(int status, const std::string& message) {
    std::lock_guard lock(mutex_);
    signUpStatus_ = status;
    signUpMessage_ = message;
}

void RemoteServer::refuseRenewals(bool refused) {
    std::lock_guard lock(mutex_);
    refuseRenewals_ = refused;
}

// ---- what happened ----

RemoteServer::Stats RemoteServer::stats() const {
    std::lock_guard lock(mutex_);
    Stats s = stats_;
    s.openPaths.clear();
    for (auto& c : conns_)
        if (!c->kill) s.openPaths.push_back(c->path);
    return s;
}

Json RemoteServer::statsJson() const {
    Stats s = stats();
    return {{"signUps", s.signUps},
            {"renewals", s.renewals},
            {"streamsOpened", s.streamsOpened},
            {"streamsOpen", s.streamsOpen},
            {"redirects", s.redirects},
            {"openPaths", s.openPaths}};
}

std::vector<RemoteServer::Received> RemoteServer::received() const {
    std::lock_guard lock(mutex_);
    return received_;
}

bool RemoteServer::waitFor(const std::function<bool(const Stats&)>& ready, double seconds) const {
    auto until = Clock::now() + std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
    while (!ready(stats())) {
        if (Clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace standin
