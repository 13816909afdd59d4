// What is worked out from the kept rounds: mistakes and their retirement,
// the share right per topic, and whether the learner looks ready.
#include "quiz/Progress.h"

#include <gtest/gtest.h>

using quiz::Round;

namespace {

Round round(const char* kind, std::vector<quiz::Answer> answers, int pass = 0,
            quiz::ExamFormat format = {}) {
    Round r;
    r.kind = kind;
    r.answers = std::move(answers);
    r.total = static_cast<int>(r.answers.size());
    for (auto& a : r.answers) r.right += a.right ? 1 : 0;
    r.passMark = pass;
    r.format = format;
    return r;
}

}  // namespace

TEST(ProgressModel, AMistakeStaysUntilAnsweredRightTwiceInARow) {
    std::vector<Round> rounds = {round("test", {{"a", false}, {"b", true}, {"c", false}})};
    EXPECT_EQ(quiz::mistakes(rounds), (std::vector<std::string>{"c", "a"}));  // latest first
    rounds.push_back(round("mistakes", {{"a", true}, {"c", true}}));
    EXPECT_EQ(quiz::mistakes(rounds),
              (std::vector<std::string>{"c", "a"}));  // one right is not two
    rounds.push_back(round("mistakes", {{"a", false}, {"c", true}}));
    EXPECT_EQ(quiz::mistakes(rounds), (std::vector<std::string>{"a"}));  // c retired
    rounds.push_back(round("test", {{"a", true}}));
    rounds.push_back(round("exam", {{"a", true}}));  // two in a row, whatever the rounds
    EXPECT_TRUE(quiz::mistakes(rounds).empty());
    rounds.push_back(round("topic", {{"c", false}}));  // wrong again: back on the list
    EXPECT_EQ(quiz::mistakes(rounds), (std::vector<std::string>{"c"}));
}

TEST(ProgressModel, TopicsWeakestFirstAndUnansweredLast) {
    std::map<std::string, std::string> topicOf = {
        {"a", "signs"}, {"b", "signs"}, {"c", "parking"}, {"d", "fines"}};
    std::vector<Round> rounds = {
        round("test", {{"a", true}, {"b", false}, {"c", false}, {"d", true}, {"gone", false}})};
    auto shares = quiz::topicShares(rounds, topicOf, {"signs", "fines", "first-aid", "parking"});
    ASSERT_EQ(shares.size(), 4u);
    EXPECT_EQ(shares[0].topic, "parking");  // 0 of 1
    EXPECT_EQ(shares[1].topic, "signs");    // 1 of 2
    EXPECT_EQ(shares[1].percent(), 50);
    EXPECT_EQ(shares[2].topic, "fines");      // 1 of 1
    EXPECT_EQ(shares[3].topic, "first-aid");  // never answered
    EXPECT_EQ(shares[3].answered, 0);
}

TEST(ProgressModel, ReadinessLooksAtTheLastThreeExamsOfTheLatestFormat) {
    const quiz::ExamFormat twenty{"20 questions", 20, 30, 60}, ten{"10 questions", 10, 30, 60};
    auto exam = [](bool pass, quiz::ExamFormat f) { return round("exam", {{"a", pass}}, 1, f); };
    std::vector<Round> rounds;
    EXPECT_FALSE(quiz::readiness(rounds).anyExam);
    rounds.push_back(round("test", {{"a", true}}, 1));  // the practice test is no exam
    EXPECT_FALSE(quiz::readiness(rounds).anyExam);
    rounds.push_back(exam(false, twenty));
    rounds.push_back(exam(true, twenty));
    rounds.push_back(exam(true, ten));
    rounds.push_back(exam(true, twenty));
    auto r = quiz::readiness(rounds);
    EXPECT_EQ(r.format.name, "20 questions");
    EXPECT_EQ(r.considered, 3);
    EXPECT_EQ(r.passed, 2);
    EXPECT_FALSE(r.ready());
    rounds.push_back(exam(true, twenty));
    r = quiz::readiness(rounds);
    EXPECT_EQ(r.passed, 3);
    EXPECT_TRUE(r.ready());
    rounds.push_back(exam(true, ten));  // the latest format counts: only 2 of it so far
    r = quiz::readiness(rounds);
    EXPECT_EQ(r.format.questions, 10);
    EXPECT_EQ(r.considered, 2);
    EXPECT_FALSE(r.ready());
}

TEST(ProgressModel, ARoundReadsBackAsItWasAndOddRowsAreRefused) {
    Round r = round("exam", {{"q0001", true}, {"q0002", false}}, 1, {"20 questions", 20, 30, 60});
    auto back = Round::fromJson(r.toJson());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->toJson(), r.toJson());
    EXPECT_TRUE(back->format.sameAs(r.format));
    for (const char* odd :
         {R"([])", R"({"kind":"test"})", R"({"kind":"test","right":3,"total":2,"answers":[]})",
          R"({"kind":"test","answers":[["q1",1,2]]})", R"({"kind":"test","answers":[[1,1]]})",
          R"({"kind":"exam","format":7,"answers":[]})",
          R"({"kind":"test","right":-1,"answers":[]})"})
        EXPECT_FALSE(Round::fromJson(ll::Json::parse(odd))) << odd;
}
