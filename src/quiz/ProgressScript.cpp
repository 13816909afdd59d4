#include "quiz/ProgressScript.h"

#include "common/Constants.h"
#include "platform/app/engine.h"
#include "platform/core/log.h"
#include "platform/core/scenes.h"
#include "platform/core/strings.h"
#include "platform/input/input.h"
#include "quiz/BankFile.h"
#include "quiz/ExamScript.h"

#include <algorithm>
#include <ctime>
#include <map>

namespace {

ll::Text* childText(ll::Object& o, const char* name) {
    ll::Object* c = o.findChild(name);
    return c ? c->getComponent<ll::Text>() : nullptr;
}

void setText(ll::Object& row, const char* child, const std::string& text) {
    if (auto* t = childText(row, child)) t->text = text;
}

// Day, month, year and time of day where the device is, in digits.
std::string when(std::int64_t at) {
    std::time_t t = static_cast<std::time_t>(at);
    std::tm local{};
    if (at <= 0 || !localtime_r(&t, &local)) return "";
    char out[32];
    std::strftime(out, sizeof out, "%d/%m/%Y %H:%M", &local);
    return out;
}

const ll::Color kPassed{0.4f, 0.85f, 0.45f, 1};
const ll::Color kNotPassed{1, 0.45f, 0.45f, 1};
const ll::Color kPlain{0.898f, 0.914f, 0.941f, 1};

}  // namespace

void ProgressScript::onStart() {
    build();
    ll::strings().whenChanged(*this, [this] { build(); });
}

std::string ProgressScript::formatName(const quiz::ExamFormat& f) const {
    // The menu's name in the language of now, where the format is still offered.
    for (const ExamScript::Preset& p : presets_)
        if (p.figures().sameAs(f)) return p.name;
    return f.name;
}

std::string ProgressScript::describe(const quiz::Round& r) const {
    if (r.kind == quiz::kTimedExam)
        return ll::tr("progress.kind.exam", {{"format", formatName(r.format)}});
    if (r.kind == quiz::kTopicRound) {
        std::string name = r.topic;
        for (const auto& t : topics_)
            if (t.id == r.topic) name = t.name;
        return ll::tr("progress.kind.topic", {{"topic", name}});
    }
    if (r.kind == quiz::kMistakesRound) return ll::tr("progress.kind.mistakes");
    if (r.kind == quiz::kBookmarkedRound) return ll::tr("progress.kind.bookmarked");
    return ll::tr("progress.kind.test");
}

void ProgressScript::build() {
    topics_ = quiz::readTopics(topicIndex);
    presets_ = ExamScript::readPresets(formats);

    const std::vector<quiz::Round> rounds = quiz::loadRounds();
    const bool none = rounds.empty();
    if (auto* e = emptyText.get()) e->setActive(none);
    if (auto* t = trendPnl.get()) t->setActive(!none);

    // Ready for the test?
    quiz::Readiness ready = quiz::readiness(rounds);
    std::string statement;
    if (!ready.anyExam) {
        statement = ll::tr("progress.readyNoExam");
    } else {
        const std::string passed = std::to_string(ready.passed),
                          count = std::to_string(ready.considered),
                          format = formatName(ready.format);
        const char* key = ready.ready() ? "progress.readyYes"
                          : ready.considered < quiz::Readiness::kReadyWindow
                              ? "progress.readyTooFew"
                              : "progress.readyNotYet";
        statement = ll::tr(key, {{"passed", passed}, {"count", count}, {"format", format}});
    }
    if (auto* t = readyText.get()) t->text = statement;

    // The trend: the share right of the last rounds.
    const std::size_t shown = std::min(rounds.size(), static_cast<std::size_t>(trendRounds));
    if (auto* c = chart.get()) {
        c->values.clear();
        for (std::size_t i = rounds.size() - shown; i < rounds.size(); ++i)
            c->values.push_back(static_cast<float>(rounds[i].percent()));
        c->guides = {static_cast<float>(passPercent)};
    }
    if (auto* t = trendNote.get())
        t->text = ll::tr("progress.trendNote", {{"count", std::to_string(shown)}});

    // The last rounds, newest first.
    roundLines.clear();
    struct RoundRow {
        std::string when, what, score;
        ll::Color colour;
    };
    std::vector<RoundRow> rows;
    const std::size_t listed = std::min(rounds.size(), static_cast<std::size_t>(listRounds));
    for (std::size_t k = 0; k < listed; ++k) {
        const quiz::Round& r = rounds[rounds.size() - 1 - k];
        RoundRow row{when(r.at), describe(r),
                     std::to_string(r.right) + "/" + std::to_string(r.total), kPlain};
        if (r.passMark > 0) row.colour = r.passed() ? kPassed : kNotPassed;
        roundLines.push_back(row.when + "|" + row.what + "|" + row.score);
        rows.push_back(std::move(row));
    }
    if (auto* list = roundsList.get())
        list->setItems(rows.size(), [rows](ll::Object& o, std::size_t i) {
            const RoundRow& r = rows[i];
            setText(o, "When", r.when);
            setText(o, "What", r.what);
            setText(o, "Score", r.score);
            if (auto* t = childText(o, "Score")) t->color = r.colour;
            o.setName("Round:" + std::to_string(i));
        });

    // The share right per topic, weakest first.
    quiz::BankTables bank;
    quiz::loadBank(builtInBank, bank);
    std::map<std::string, std::string> topicOf;
    for (std::size_t i = 0; i < bank.id.size() && i < bank.topic.size(); ++i)
        topicOf[bank.id[i]] = bank.topic[i];
    std::vector<std::string> ids;
    std::map<std::string, std::string> names;
    for (const auto& t : topics_) {
        ids.push_back(t.id);
        names[t.id] = t.name;
    }
    auto shares = quiz::topicShares(rounds, topicOf, ids);
    topicLines.clear();
    struct TopicRow {
        std::string name, share;
        float fraction;
        bool tried;
    };
    std::vector<TopicRow> trows;
    for (const auto& s : shares) {
        TopicRow row{
            names[s.topic],
            s.answered > 0
                ? ll::tr("progress.topicShare", {{"right", std::to_string(s.right)},
                                                 {"answered", std::to_string(s.answered)},
                                                 {"percent", std::to_string(s.percent())}})
                : ll::tr("progress.notTried"),
            s.answered > 0 ? static_cast<float>(s.right) / static_cast<float>(s.answered) : 0.0f,
            s.answered > 0};
        topicLines.push_back(row.name + "|" + row.share);
        trows.push_back(std::move(row));
    }
    if (auto* list = topicsList.get())
        list->setItems(trows.size(), [trows, pass = passPercent](ll::Object& o, std::size_t i) {
            const TopicRow& r = trows[i];
            setText(o, "Name", r.name);
            setText(o, "Share", r.share);
            o.setName("Topic:" + std::to_string(i));
            // The bar: its fill's width is the share right, green from the pass mark on.
            if (ll::Object* track = o.findChild("Track"))
                if (ll::Object* fill = track->findChild("Fill")) {
                    fill->setActive(r.tried);
                    fill->rect().anchorMax.x = std::max(0.02f, r.fraction);
                    if (auto* img = fill->getComponent<ll::Image>())
                        img->color =
                            r.fraction * 100 >= static_cast<float>(pass) ? kPassed : kNotPassed;
                }
        });

    // The mistakes to practise: those the bank still has, as the round draws them.
    const auto open = quiz::mistakes(rounds);
    mistakeCount = static_cast<std::int32_t>(std::count_if(
        open.begin(), open.end(), [&](const std::string& id) { return topicOf.count(id) > 0; }));
    if (ll::Object* b = mistakesButton.get()) {
        b->setActive(mistakeCount > 0);
        if (auto* t = childText(*b, "Label"))
            t->text =
                ll::tr("progress.practiseMistakes", {{"count", std::to_string(mistakeCount)}});
    }
}

void ProgressScript::onUpdate() {
    if (ll::input().backKeyDown()) home();
}

void ProgressScript::home() {
    ll::scenes().load(Constants::HOMESCENE);
}

void ProgressScript::PractiseMistakes() {
    ExamScript::startWith = quiz::kMistakesRound;
    ll::scenes().load("ExamScene");
}

void ProgressScript::bind(ll::ClassBuilder<ProgressScript>& b) {
    b.field("builtInBank", &ProgressScript::builtInBank)
        .field("topicIndex", &ProgressScript::topicIndex)
        .field("formats", &ProgressScript::formats)
        .field("readyText", &ProgressScript::readyText)
        .field("chart", &ProgressScript::chart)
        .field("trendNote", &ProgressScript::trendNote)
        .field("trendPnl", &ProgressScript::trendPnl)
        .field("emptyText", &ProgressScript::emptyText)
        .field("roundsList", &ProgressScript::roundsList)
        .field("topicsList", &ProgressScript::topicsList)
        .field("mistakesButton", &ProgressScript::mistakesButton)
        .field("trendRounds", &ProgressScript::trendRounds)
        .field("listRounds", &ProgressScript::listRounds)
        .field("passPercent", &ProgressScript::passPercent)
        .field("roundLines", &ProgressScript::roundLines)
        .field("topicLines", &ProgressScript::topicLines)
        .field("mistakeCount", &ProgressScript::mistakeCount)
        .op("home", &ProgressScript::home)
        .op("PractiseMistakes", &ProgressScript::PractiseMistakes);
}
