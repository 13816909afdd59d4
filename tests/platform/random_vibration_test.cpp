// The random draws the quiz relies on, and the headless vibration recorder.
#include "platform/core/random.h"
#include "platform/input/vibration.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

TEST(Random, StaysInItsHalfOpenRangeReachesEveryValueAndReplaysFromASeed) {
    ll::Random r(7);
    std::set<int> seen;
    std::vector<int> first;
    for (int i = 0; i < 2000; ++i) {
        int v = r.range(3, 8);
        ASSERT_GE(v, 3);
        ASSERT_LT(v, 8);
        seen.insert(v);
        if (i < 50) first.push_back(v);
    }
    EXPECT_EQ(seen.size(), 5u);
    r.seed(7);
    for (int v : first) EXPECT_EQ(r.range(3, 8), v);
    // An empty or reversed range gives its lower end, never undefined behaviour.
    EXPECT_EQ(r.range(4, 4), 4);
    EXPECT_EQ(r.range(9, 2), 9);
    EXPECT_EQ(r.range(0, 1), 0);
}

TEST(Random, OneSeedGivesTheSameNumbersWithEveryStandardLibrary) {
    // The numbers the desktop (libstdc++) and the web player (libc++) both
    // draw: a run replayed from a seed asks the same questions on each.
    ll::Random r(20240601);
    std::vector<int> got;
    for (int i = 0; i < 8; ++i) got.push_back(r.range(0, 500));
    EXPECT_EQ(got, (std::vector<int>{422, 195, 317, 192, 435, 192, 245, 449}));
    ll::Random wide(7);
    got.clear();
    for (int i = 0; i < 4; ++i) got.push_back(wide.range(-3, 1000000));
    EXPECT_EQ(got, (std::vector<int>{638186, 820548, 279491, 88293}));
}

TEST(Vibration, TheHeadlessBackendRecordsEveryCallInOrder) {
    ll::setVibrationBackend(nullptr);
    ll::HeadlessVibration* rec = ll::headlessVibration();
    ASSERT_NE(rec, nullptr);
    ll::vibration().vibrate(60);
    ll::vibration().vibratePattern({0, 200, 100, 200}, 1);
    ll::vibration().cancel();
    ASSERT_EQ(rec->calls().size(), 3u);
    EXPECT_EQ(rec->calls()[0].kind, ll::HeadlessVibration::Call::Vibrate);
    EXPECT_EQ(rec->calls()[0].milliseconds, 60);
    EXPECT_EQ(rec->calls()[1].pattern, (std::vector<std::int64_t>{0, 200, 100, 200}));
    EXPECT_EQ(rec->calls()[1].repeat, 1);
    EXPECT_EQ(rec->calls()[2].kind, ll::HeadlessVibration::Call::Cancel);
    // Another backend replaces the recorder; none puts a fresh one back.
    struct Quiet : ll::VibrationBackend {
        void vibrate(std::int64_t) override {}
        void vibratePattern(const std::vector<std::int64_t>&, int) override {}
        void cancel() override {}
    };
    ll::setVibrationBackend(std::make_unique<Quiet>());
    EXPECT_EQ(ll::headlessVibration(), nullptr);
    ll::setVibrationBackend(nullptr);
    ASSERT_NE(ll::headlessVibration(), nullptr);
    EXPECT_TRUE(ll::headlessVibration()->calls().empty());
}
