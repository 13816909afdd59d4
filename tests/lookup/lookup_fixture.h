// The lookup screen driven through the real player against the local
// stand-in of the lookup service, started on 127.0.0.1 for each test.
#pragma once

#include "standin.h"
#include "support/test_app.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace lltest {

inline constexpr const char* kAccount = "demoacc";
inline constexpr const char* kPassword = "Demo1234";
inline constexpr const char* kReportTo = "reports@learnerlane.example";

// The result rows in screen order, named after the answer's tags.
inline const std::vector<std::string> kRows = {"owner",   "insUpto",   "maker",
                                               "regn_dt", "fuel_type", "vh_class",
                                               "rto",     "engine_no", "chasi_no"};

inline std::vector<std::string> rowsOf(const standin::Vehicle& v) {
    return {v.owner_name, v.insUpto, v.maker,     v.regn_dt, v.fuel_type,
            v.vh_class,   v.rto,     v.engine_no, v.chasi_no};
}

// Runs frames until `ready` holds, for at most `seconds` of real time.
inline bool stepUntil(TestApp& app, const std::function<bool()>& ready, double seconds = 10) {
    auto until = std::chrono::steady_clock::now() +
                 std::chrono::milliseconds(static_cast<int>(seconds * 1000));
    while (!ready()) {
        if (std::chrono::steady_clock::now() > until) return false;
        app.step(1);
        std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    return true;
}

inline void typeKeys(TestApp& app, const std::string& keys) {
    for (char c : keys) app.click("alphabetFunction:" + std::string(1, c));
}

inline std::string display(TestApp& app) {
    return app.get("Veh_Numb")["text"].get<std::string>();
}

inline std::vector<std::string> shownRows(TestApp& app) {
    std::vector<std::string> out;
    for (auto& r : kRows)
        out.push_back(app.get("Details/" + r + "/Value")["text"].get<std::string>());
    return out;
}

class LookupTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_GT(service.start(), 0); }

    ll::Json settings() const {
        return {{"lookup",
                 {{"baseUrl", service.baseUrl()}, {"account", kAccount}, {"password", kPassword}}},
                {"reportEmail", kReportTo}};
    }

    // From the splash through the home screen to the lookup screen.
    std::unique_ptr<TestApp> openLookup(const std::string& dataDir, ll::Json s) {
        AppOptions o;
        o.dataDir = dataDir;
        o.settings = std::move(s);
        auto app = std::make_unique<TestApp>(std::move(o));
        app->goHome();
        app->click("RTOtosearch");
        EXPECT_TRUE(stepUntil(*app, [&] { return app->scene() == "RtoSearch"; }));
        app->step(1);
        return app;
    }
    std::unique_ptr<TestApp> openLookup() { return openLookup(dir.path(), settings()); }

    // Searches what is typed and waits for the answer to be handled.
    void searchAndWait(TestApp& app) {
        app.click("keyboardon/request");
        ASSERT_TRUE(stepUntil(app, [&] {
            return !app.active("Canvas/loading") || app.active("loading/lookupMessage");
        }));
    }

    std::string file(const std::string& name) const { return dir.path() + "/" + name; }

    TempDir dir;
    standin::Server service{kAccount, kPassword};
};

}  // namespace lltest
