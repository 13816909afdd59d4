// The advertising tests' common ground: the app with the test advertisements,
// and the remote switches and the promoted-app list written through the driver.
#pragma once

#include "support/promo_server.h"
#include "support/test_app.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace lltest {

// Runs frames until `ready` holds, for at most `seconds` of real time.
inline bool stepUntil(TestApp& app, const std::function<bool()>& ready, double seconds = 10) {
    auto until = std::chrono::steady_clock::now() +
                 std::chrono::milliseconds(static_cast<int>(seconds * 1000));
    while (!ready()) {
        if (std::chrono::steady_clock::now() > until) return false;
        app.step(1);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

// Writes members of the remote configuration record, as remote values would.
inline void setRecord(TestApp& app, const ll::Json& members) {
    app.cmd({{"cmd", "setField"},
             {"script", "FirebaseManager"},
             {"field", "firbaseConfig"},
             {"value", members}});
}

inline void setField(TestApp& app, const std::string& script, const std::string& field,
                     const ll::Json& value) {
    app.cmd({{"cmd", "setField"}, {"script", script}, {"field", field}, {"value", value}});
}

// n promoted-app entries: pictures /promo/<i>.png, links https://example.com/app<i>.
inline ll::Json promoList(PromoServer& server, int n) {
    ll::Json list = ll::Json::array();
    for (int i = 0; i < n; ++i)
        list.push_back({{"icon", server.url("/promo/" + std::to_string(i) + ".png")},
                        {"link", "https://example.com/app" + std::to_string(i)}});
    return list;
}

inline ll::Json adsState(TestApp& app) {
    return app.cmd({{"cmd", "ads"}});
}

// Per-format behaviour of the test provider, from now on.
inline void setAds(TestApp& app, const std::string& format, const ll::Json& set) {
    ll::Json c = {{"cmd", "ads"}, {"set", set}};
    if (!format.empty()) c["format"] = format;
    app.cmd(c);
}

inline double timeScale(TestApp& app) {
    return app.cmd({{"cmd", "scene"}})["timeScale"].get<double>();
}

inline void call(TestApp& app, const std::string& script, const std::string& op) {
    app.cmd({{"cmd", "call"}, {"script", script}, {"op", op}});
}

// Settings for quick test advertisements.
inline ll::Json quickAds(ll::Json extra = ll::Json::object()) {
    ll::Json s = {{"ads", {{"loadDelay", "0.2"}, {"videoSeconds", "1"}}}};
    for (auto& [k, v] : extra.items()) s["ads"][k] = v;
    return s;
}

}  // namespace lltest
