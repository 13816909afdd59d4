// The app driven in-process against the local stand-in of the hosted
// database, started on 127.0.0.1 for each test. The database client runs
// with short timeouts and pauses so that faults play out in a second or two.
#pragma once

#include "platform/core/log.h"
#include "platform/remote/curl_database.h"
#include "remote_standin.h"
#include "support/test_app.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace lltest {

inline constexpr const char* kApiKey = "standin-key-7Qe2";

inline ll::CurlRealtimeDatabase::Options quickOptions() {
    ll::CurlRealtimeDatabase::Options o;
    o.connectTimeoutSeconds = 2;
    o.requestTimeoutSeconds = 1.5;
    o.silenceSeconds = 1;
    o.firstRetrySeconds = 0.05;
    o.maxRetrySeconds = 0.3;
    o.maxEventBytes = 256 * 1024;
    o.probeTimeoutSeconds = 2;
    o.firstCallHoldSeconds = 1;
    return o;
}

class RemoteTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_GT(db.start(), 0);
        db.setKeepAliveMs(100);
    }

    std::unique_ptr<TestApp> launch(ll::Json settings,
                                    ll::CurlRealtimeDatabase::Options o = quickOptions()) {
        AppOptions a;
        a.memoryPrefs = true;
        a.settings = std::move(settings);
        a.configure = [o](ll::EngineOptions& eo) {
            eo.database = std::make_unique<ll::CurlRealtimeDatabase>(o);
        };
        return std::make_unique<TestApp>(std::move(a));
    }
    std::unique_ptr<TestApp> launch() { return launch(db.appSettings()); }

    // Runs frames until `ready` holds, for at most `seconds` of real time.
    static bool until(TestApp& app, const std::function<bool()>& ready, double seconds = 10) {
        auto end = std::chrono::steady_clock::now() +
                   std::chrono::milliseconds(static_cast<int>(seconds * 1000));
        while (!ready()) {
            if (std::chrono::steady_clock::now() > end) return false;
            app.step(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    // Runs frames for `seconds` of real time.
    static void runFor(TestApp& app, double seconds) {
        until(
            app, [] { return false; }, seconds);
    }

    static ll::Json record(TestApp& app) { return app.field("FirebaseManager", "firbaseConfig"); }
    static ll::Json list(TestApp& app) {
        return app.field("FirebaseManager", "ourAppInterstitialsList");
    }
    static std::vector<std::string> icons(TestApp& app) {
        std::vector<std::string> out;
        for (auto& e : list(app)) out.push_back(e["icon"].get<std::string>());
        return out;
    }

    // Writes a fresh value to a spare switch and waits until the app has it:
    // everything the stand-in sent before has then been handled.
    bool settle(TestApp& app, double seconds = 10) {
        std::string mark = "mark-" + std::to_string(++marks_);
        db.set("enableRewardVideo", mark);
        return until(
            app, [&] { return record(app)["enableRewardVideo"] == mark; }, seconds);
    }

    static bool logHas(const std::string& part) {
        for (auto& l : ll::log().linesSince(0))
            if (l.text.find(part) != std::string::npos) return true;
        return false;
    }

    standin::RemoteServer db{kApiKey, standin::sampleTree()};

  private:
    int marks_ = 0;
};

inline const std::vector<std::string> kSampleIcons = {
    "https://example.org/learner-lane/promo/sign-quiz.png",
    "https://example.org/learner-lane/promo/parking-practice.png",
    "https://example.org/learner-lane/promo/highway-code.png"};

}  // namespace lltest
