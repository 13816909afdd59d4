// A learner's kept progress, driven as a user would: finished rounds are
// kept across restarts and a kill in the middle of a round, by entry id.
#include "quiz/Progress.h"
#include "platform/core/records.h"
#include "support/driver_process.h"
#include "support/test_app.h"

#include <gtest/gtest.h>

using ll::Json;
using lltest::DriverProcess;

namespace {

void ok(const Json& answer, const Json& command) {
    ASSERT_TRUE(answer.value("ok", false)) << command.dump() << " -> " << answer.dump();
}

Json send(DriverProcess& p, const Json& command) {
    Json a = p.send(command);
    ok(a, command);
    return a;
}

std::string label(DriverProcess& p, int k) {
    std::string n = "Option" + std::to_string(k) + "Text";
    return send(p, {{"cmd", "get"}, {"path", "check:" + n + "/" + n}})["text"];
}

// Answers `count` questions of the practice test on screen, right where
// `right(k)` says, and goes on after each.
template <class F>
void answer(DriverProcess& p, int count, F right) {
    for (int k = 0; k < count; ++k) {
        std::string want =
            send(p, {{"cmd", "field"}, {"script", "Questions"}, {"field", "checkAnswer"}})["value"];
        int pick = 0;
        for (int o = 1; o <= 3; ++o)
            if ((label(p, o) == want) == right(k) && pick == 0) pick = o;
        ASSERT_NE(pick, 0);
        send(p, {{"cmd", "click"},
                 {"path", "Option" + std::to_string(pick) + "/check:Option" + std::to_string(pick) +
                              "Text"}});
        send(p, {{"cmd", "click"}, {"path", "questionPnl/next"}});
    }
}

std::vector<quiz::Round> keptRounds(const std::string& dataDir) {
    std::vector<quiz::Round> out;
    for (auto& rec : ll::Records(dataDir + "/prefs.sqlite").all(quiz::kRoundsList))
        if (auto r = quiz::Round::fromJson(rec.value)) out.push_back(*r);
    return out;
}

}  // namespace

TEST(KeptProgress, AFinishedTestSurvivesARestartAndAKillLosesOnlyTheRoundOnScreen) {
    lltest::TempDir dir;
    std::vector<std::string> ids;
    {
        DriverProcess p({"--data-dir", dir.path()});
        send(p, {{"cmd", "wait"}, {"seconds", 5.1}});
        send(p, {{"cmd", "click"}, {"path", "LLTest"}});
        send(p, {{"cmd", "step"}, {"frames", 3}});
        answer(p, 20, [](int k) { return k % 4 != 0; });  // 15 right, 5 wrong
        EXPECT_TRUE(send(p, {{"cmd", "get"}, {"path", "resultPnl"}})["active"]);
        Json given = send(p, {{"cmd", "field"}, {"script", "Questions"}, {"field", "QGiven"}});
        Json table = send(p, {{"cmd", "field"}, {"script", "Questions"}, {"field", "Id"}});
        for (auto& pos : given["value"]) ids.push_back(table["value"][pos.get<std::size_t>()]);
        send(p, {{"cmd", "quit"}});
    }
    {
        // A second run: the next test is killed half way.
        DriverProcess p({"--data-dir", dir.path()});
        send(p, {{"cmd", "wait"}, {"seconds", 5.1}});
        send(p, {{"cmd", "click"}, {"path", "LLTest"}});
        send(p, {{"cmd", "step"}, {"frames", 3}});
        answer(p, 10, [](int) { return true; });
        p.kill9();
    }
    auto rounds = keptRounds(dir.path());
    ASSERT_EQ(rounds.size(), 1u);
    const quiz::Round& r = rounds[0];
    EXPECT_EQ(r.kind, "test");
    EXPECT_EQ(r.right, 15);
    EXPECT_EQ(r.total, 20);
    EXPECT_EQ(r.passMark, 12);
    ASSERT_EQ(r.answers.size(), 20u);
    for (std::size_t k = 0; k < 20; ++k) {
        EXPECT_EQ(r.answers[k].entry, ids[k]);
        EXPECT_EQ(r.answers[k].right, k % 4 != 0);
    }
    EXPECT_EQ(ids.front().substr(0, 1), "q");  // the bank's own ids, not positions
}
