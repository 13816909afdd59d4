// What the app keeps of a learner's quiz work: every finished round (the
// practice test, a timed exam, a topic round, a round of mistakes or of
// bookmarks) with each question's entry id and whether it was answered
// right, and the entries the learner bookmarked. Both live in the records
// of the preference database (lists "rounds" and "bookmarks").
//
// Entries are named by their lasting id (quiz/BankFile.h), so what is kept
// survives a bank update; an id the bank no longer has is passed over.
//
// A round is written whole when it ends, in one transaction: a crash loses
// at most the round on screen. Everything shown from it (mistakes, the share
// right per topic, the trend, whether the learner is ready) is worked out
// from the rounds as read, so nothing else can drift out of step with them.
#pragma once

#include "platform/core/json.h"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace quiz {

inline constexpr const char* kRoundsList = "rounds";
inline constexpr const char* kBookmarksList = "bookmarks";

// Kinds of round.
inline constexpr const char* kPracticeTest = "test";
inline constexpr const char* kTimedExam = "exam";
inline constexpr const char* kTopicRound = "topic";
inline constexpr const char* kMistakesRound = "mistakes";
inline constexpr const char* kBookmarkedRound = "bookmarked";

struct Answer {
    std::string entry;  // the entry's id
    bool right = false;
};

// An exam's format, as its figures: two exams are of one format when these agree.
struct ExamFormat {
    std::string name;  // as the menu named it, for display
    int questions = 0;
    int secondsPerQuestion = 0;
    int passPercent = 0;
    bool sameAs(const ExamFormat& o) const {
        return questions == o.questions && secondsPerQuestion == o.secondsPerQuestion &&
               passPercent == o.passPercent;
    }
};

struct Round {
    std::int64_t id = 0;  // from the store: grows with each round
    std::int64_t at = 0;  // seconds since 1970 when it was kept
    std::string kind;     // one of the kinds above
    std::string topic;    // a topic round's topic id
    ExamFormat format;    // a timed exam's
    int right = 0;
    int total = 0;
    int passMark = 0;  // right answers needed (practice test and exam), else 0
    std::vector<Answer> answers;

    bool passed() const { return passMark > 0 && right >= passMark; }
    int percent() const { return total > 0 ? (right * 100 + total / 2) / total : 0; }
    ll::Json toJson() const;
    // Empty when `j` is not a round (a row another version or tool wrote).
    static std::optional<Round> fromJson(const ll::Json& j);
};

// Keeps a finished round; false (logged) when it could not be written.
bool saveRound(const Round& round);
// The last `count` rounds kept, oldest first.
std::vector<Round> loadRounds(std::size_t count = 100000);

// Entries answered wrong and not answered right twice in a row since, the
// most recent mistake first.
std::vector<std::string> mistakes(const std::vector<Round>& rounds);
inline constexpr int kRightInARowToRetire = 2;

std::set<std::string> bookmarks();
bool isBookmarked(const std::string& entry);
// Adds or takes away a bookmark; false (logged) when it could not be kept.
bool setBookmark(const std::string& entry, bool on);

struct TopicShare {
    std::string topic;  // topic id
    int right = 0;
    int answered = 0;
    int percent() const { return answered > 0 ? (right * 100 + answered / 2) / answered : 0; }
};
// Every topic of `topics` with the answers given in it (entries mapped to
// topics by `topicOf`), the weakest first; topics never answered come last,
// in the order given.
std::vector<TopicShare> topicShares(const std::vector<Round>& rounds,
                                    const std::map<std::string, std::string>& topicOf,
                                    const std::vector<std::string>& topics);

// Whether the learner looks ready, from the last timed exams of one format:
// the format of the latest exam, and up to `window` exams of it.
struct Readiness {
    bool anyExam = false;
    ExamFormat format;
    int considered = 0;  // exams of that format looked at (at most window)
    int passed = 0;
    bool ready() const { return considered == kReadyWindow && passed == considered; }
    static constexpr int kReadyWindow = 3;
};
Readiness readiness(const std::vector<Round>& rounds);

}  // namespace quiz
