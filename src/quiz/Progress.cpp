#include "quiz/Progress.h"

#include "platform/core/log.h"
#include "platform/core/records.h"

#include <algorithm>
#include <limits>

namespace quiz {

namespace {

// Bounds on what a kept round may hold: far over any round the app asks.
constexpr std::size_t kMaxAnswers = 1000;
constexpr std::size_t kMaxIdBytes = 64;

int wholeNumber(const ll::Json& j, const char* key, int lo, int hi, bool* ok) {
    auto it = j.find(key);
    if (it == j.end()) return 0;
    if (!it->is_number_integer() || *it < lo || *it > hi) {
        *ok = false;
        return 0;
    }
    return it->get<int>();
}

std::string text(const ll::Json& j, const char* key, bool* ok) {
    auto it = j.find(key);
    if (it == j.end()) return {};
    if (!it->is_string() || it->get_ref<const std::string&>().size() > 256) {
        *ok = false;
        return {};
    }
    return it->get<std::string>();
}

}  // namespace

ll::Json Round::toJson() const {
    ll::Json a = ll::Json::array();
    for (const Answer& x : answers) a.push_back({x.entry, x.right ? 1 : 0});
    ll::Json j = {{"kind", kind}, {"right", right}, {"total", total}, {"answers", a}};
    if (passMark > 0) j["pass"] = passMark;
    if (!topic.empty()) j["topic"] = topic;
    if (kind == kTimedExam)
        j["format"] = {{"name", format.name},
                       {"questions", format.questions},
                       {"seconds", format.secondsPerQuestion},
                       {"passPercent", format.passPercent}};
    return j;
}

std::optional<Round> Round::fromJson(const ll::Json& j) {
    if (!j.is_object()) return std::nullopt;
    bool ok = true;
    Round r;
    r.kind = text(j, "kind", &ok);
    r.topic = text(j, "topic", &ok);
    r.right = wholeNumber(j, "right", 0, static_cast<int>(kMaxAnswers), &ok);
    r.total = wholeNumber(j, "total", 0, static_cast<int>(kMaxAnswers), &ok);
    r.passMark = wholeNumber(j, "pass", 0, static_cast<int>(kMaxAnswers), &ok);
    if (auto f = j.find("format"); f != j.end()) {
        if (!f->is_object()) return std::nullopt;
        r.format.name = text(*f, "name", &ok);
        r.format.questions = wholeNumber(*f, "questions", 0, 1000, &ok);
        r.format.secondsPerQuestion = wholeNumber(*f, "seconds", 0, 3600, &ok);
        r.format.passPercent = wholeNumber(*f, "passPercent", 0, 100, &ok);
    }
    auto a = j.find("answers");
    if (!ok || r.kind.empty() || r.right > r.total || a == j.end() || !a->is_array() ||
        a->size() > kMaxAnswers)
        return std::nullopt;
    for (const ll::Json& x : *a) {
        if (!x.is_array() || x.size() != 2 || !x[0].is_string() || !x[1].is_number_integer() ||
            x[0].get_ref<const std::string&>().size() > kMaxIdBytes)
            return std::nullopt;
        r.answers.push_back({x[0].get<std::string>(), x[1].get<int>() == 1});
    }
    return r;
}

bool saveRound(const Round& round) {
    const std::int64_t id = ll::records().append(kRoundsList, round.toJson());
    if (id == 0) {
        ll::logError("Progress: the round just finished could not be kept");
        return false;
    }
    return true;
}

std::vector<Round> loadRounds(std::size_t count) {
    std::vector<Round> out;
    std::size_t bad = 0;
    for (ll::Record& rec : ll::records().newest(kRoundsList, count)) {
        auto r = Round::fromJson(rec.value);
        if (!r) {
            ++bad;
            continue;
        }
        r->id = rec.id;
        r->at = rec.at;
        out.push_back(std::move(*r));
    }
    if (bad > 0)
        ll::logInfo("Progress: " + std::to_string(bad) + " kept rounds cannot be read; left out");
    return out;
}

std::vector<std::string> mistakes(const std::vector<Round>& rounds) {
    struct State {
        int streak = 0;            // right answers in a row since the last wrong one
        long long lastWrong = -1;  // the answer's place in all answers, for the order
    };
    std::map<std::string, State> seen;
    long long place = 0;
    for (const Round& r : rounds)
        for (const Answer& a : r.answers) {
            State& s = seen[a.entry];
            if (a.right) {
                ++s.streak;
            } else {
                s.streak = 0;
                s.lastWrong = place;
            }
            ++place;
        }
    std::vector<std::pair<long long, std::string>> open;
    for (auto& [entry, s] : seen)
        if (s.lastWrong >= 0 && s.streak < kRightInARowToRetire)
            open.emplace_back(s.lastWrong, entry);
    std::sort(open.begin(), open.end(), [](auto& a, auto& b) { return a.first > b.first; });
    std::vector<std::string> out;
    for (auto& [when, entry] : open) out.push_back(entry);
    return out;
}

std::set<std::string> bookmarks() {
    std::set<std::string> out;
    for (ll::Record& rec : ll::records().all(kBookmarksList))
        if (!rec.key.empty()) out.insert(rec.key);
    return out;
}

bool isBookmarked(const std::string& entry) {
    return !entry.empty() && ll::records().find(kBookmarksList, entry).has_value();
}

bool setBookmark(const std::string& entry, bool on) {
    if (entry.empty() || entry.size() > kMaxIdBytes) return false;
    return on ? ll::records().put(kBookmarksList, entry, ll::Json::object())
              : ll::records().remove(kBookmarksList, entry);
}

std::vector<TopicShare> topicShares(const std::vector<Round>& rounds,
                                    const std::map<std::string, std::string>& topicOf,
                                    const std::vector<std::string>& topics) {
    std::vector<TopicShare> out;
    std::map<std::string, std::size_t> at;
    for (const std::string& t : topics) {
        at[t] = out.size();
        out.push_back({t, 0, 0});
    }
    for (const Round& r : rounds)
        for (const Answer& a : r.answers) {
            auto t = topicOf.find(a.entry);
            if (t == topicOf.end()) continue;
            auto slot = at.find(t->second);
            if (slot == at.end()) continue;
            TopicShare& s = out[slot->second];
            ++s.answered;
            if (a.right) ++s.right;
        }
    // Weakest first by share right (compared as fractions, no rounding);
    // never answered last. Stable, so ties keep the given order.
    std::stable_sort(out.begin(), out.end(), [](const TopicShare& a, const TopicShare& b) {
        if ((a.answered == 0) != (b.answered == 0)) return b.answered == 0;
        if (a.answered == 0) return false;
        return static_cast<long long>(a.right) * b.answered <
               static_cast<long long>(b.right) * a.answered;
    });
    return out;
}

Readiness readiness(const std::vector<Round>& rounds) {
    Readiness out;
    for (auto r = rounds.rbegin(); r != rounds.rend(); ++r) {
        if (r->kind != kTimedExam) continue;
        if (!out.anyExam) {
            out.anyExam = true;
            out.format = r->format;
        } else if (!r->format.sameAs(out.format)) {
            continue;
        }
        ++out.considered;
        if (r->passed()) ++out.passed;
        if (out.considered == Readiness::kReadyWindow) break;
    }
    return out;
}

}  // namespace quiz
