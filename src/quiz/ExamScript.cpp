#include "quiz/ExamScript.h"

#include "common/Constants.h"
#include "platform/app/engine.h"
#include "platform/core/clone.h"
#include "platform/core/log.h"
#include "platform/core/scenes.h"
#include "platform/core/strings.h"
#include "platform/core/time.h"
#include "platform/input/input.h"
#include "platform/ui/widgets.h"
#include "quiz/Progress.h"
#include "quiz/Questions.h"
#include "quiz/ReviewRow.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

namespace {

void paint(const ll::Text* label, ll::Color c) {
    if (!label) return;
    if (auto* bg = label->object().getComponentInParent<ll::Image>()) bg->color = c;
}

void setText(const ll::Ref<ll::Text>& t, std::string s) {
    if (auto* p = t.get()) p->text = std::move(s);
}

void setActive(const ll::Ref<ll::Object>& o, bool on) {
    if (auto* p = o.get()) p->setActive(on);
}

ll::Text* childText(ll::Object& o, const char* name) {
    ll::Object* c = o.findChild(name);
    return c ? c->getComponent<ll::Text>() : nullptr;
}

// A whole number within [lo, hi] read from `key`, or the fallback.
int wholeNumber(const ll::Json& j, const char* key, int lo, int hi, int fallback, bool* ok) {
    auto it = j.find(key);
    if (it == j.end()) return fallback;
    if (!it->is_number_integer() || *it < lo || *it > hi) {
        *ok = false;
        return fallback;
    }
    return it->get<int>();
}

std::optional<ll::Json> jsonAsset(const std::string& name) {
    auto text = quiz::readLocalizedJsonAsset(ll::Engine::current().assetDir(), name);
    return text ? ll::parseJson(*text, nullptr, false) : std::nullopt;
}

}  // namespace

std::string ExamScript::startWith;

int ExamScript::Preset::passMark() const {
    return (questions * passPercent + 99) / 100;
}

quiz::ExamFormat ExamScript::Preset::figures() const {
    return {name, questions, static_cast<int>(secondsPerQuestion), passPercent};
}

void ExamScript::onCreate() {
    readData();
}

void ExamScript::onStart() {
    buildMenu();
    menu();
    const std::string asked = std::exchange(startWith, {});
    if (asked == quiz::kMistakesRound) StartMistakes();
    if (asked == quiz::kBookmarkedRound) StartBookmarked();
}

std::vector<ExamScript::Preset> ExamScript::readPresets(const std::string& formats,
                                                        int* practiceRound) {
    std::vector<Preset> presets;
    auto f = jsonAsset(formats);
    if (!f || !f->is_object() || !f->contains("presets") || !(*f)["presets"].is_array()) {
        ll::logError("The exam formats '" + formats + "' cannot be read");
        return presets;
    }
    bool ok = true;
    if (practiceRound) *practiceRound = wholeNumber(*f, "practiceRound", 1, 100, 10, &ok);
    for (const ll::Json& p : (*f)["presets"]) {
        if (!p.is_object() || !p.contains("name") || !p["name"].is_string()) {
            ll::logError("An exam format without a name is left out");
            continue;
        }
        Preset preset;
        bool valid = true;
        preset.name = p["name"].get<std::string>();
        preset.questions = wholeNumber(p, "questions", 1, 100, 20, &valid);
        preset.secondsPerQuestion = wholeNumber(p, "secondsPerQuestion", 5, 300, 30, &valid);
        preset.passPercent = wholeNumber(p, "passPercent", 1, 100, 60, &valid);
        // A format timed as a whole ("minutes") shares its time out among the
        // questions only for the figures kept with a round.
        preset.totalSeconds = wholeNumber(p, "minutes", 1, 300, 0, &valid) * 60;
        if (preset.totalSeconds > 0)
            preset.secondsPerQuestion = static_cast<double>(preset.totalSeconds) / preset.questions;
        if (valid)
            presets.push_back(preset);
        else
            ll::logError("The exam format '" + preset.name + "' has a value out of range");
    }
    if (!ok) ll::logError("The practice round size is out of range; using 10");
    return presets;
}

void ExamScript::readData() {
    quiz::loadBank(builtInBank, bank_);
    pictures_ = quiz::pictureTable(bank_.sign, ll::Engine::current().assetDir());

    presets_ = readPresets(formats, &practiceRound_);

    topics_.clear();
    for (const quiz::TopicName& t : quiz::readTopics(topicIndex)) {
        Topic topic{t.id, t.name, {}};
        for (std::int32_t pos : bank_.numbers)
            if (bank_.topic[static_cast<std::size_t>(pos)] == topic.id)
                topic.positions.push_back(pos);
        topics_.push_back(std::move(topic));
    }
}

std::string ExamScript::fill(
    std::string format, std::initializer_list<std::pair<const char*, std::string>> values) const {
    for (const auto& [key, value] : values) {
        const std::string mark = std::string("{") + key + "}";
        for (auto at = format.find(mark); at != std::string::npos;
             at = format.find(mark, at + value.size()))
            format.replace(at, mark.size(), value);
    }
    return format;
}

void ExamScript::buildMenu() {
    // One card per entry, copied from the template and stacked in `list`
    // in `columns` columns (`portraitColumns` in the portrait layout).
    // `first` slots of the list are taken by cards laid out before.
    auto build = [this](ll::Object* list, ll::Object* tmpl, std::size_t n, int columns,
                        int portraitColumns, auto&& describe, std::size_t first = 0) {
        if (!list || !tmpl) return;
        const float gap = cardGap;
        for (std::size_t i = 0; i < n; ++i) {
            const int slot = static_cast<int>(first + i);
            ll::Object* card = ll::instantiate(*tmpl, *list);
            card->setName(tmpl->name() + ":" + std::to_string(i));
            ll::inEachLayout([&](bool portrait) {
                const ll::Vec2 size = tmpl->rect().sizeDelta;
                const int cols = std::max(1, portrait ? portraitColumns : columns);
                ll::RectTransform& r = card->rectFor(portrait);
                r.anchorMin = r.anchorMax = {0, 0};
                r.pivot = {0, 0};
                r.anchoredPosition = {static_cast<float>(slot % cols) * (size.x + gap),
                                      static_cast<float>(slot / cols) * (size.y + gap)};
            });
            card->setActive(true);
            describe(*card, static_cast<int>(i));
        }
    };
    ll::Ref<ll::Component> me = ref();
    build(
        presetList.get(), presetTemplate.get(), presets_.size(), 1, 1,
        [&](ll::Object& card, int i) {
            const Preset& p = presets_[static_cast<std::size_t>(i)];
            if (auto* t = childText(card, "Title")) t->text = p.name;
            if (auto* t = childText(card, "Detail"))
                t->text =
                    p.totalSeconds > 0
                        ? fill(presetTotalDetail, {{"questions", std::to_string(p.questions)},
                                                   {"minutes", std::to_string(p.totalSeconds / 60)},
                                                   {"pass", std::to_string(p.passMark())}})
                        : fill(presetDetail,
                               {{"questions", std::to_string(p.questions)},
                                {"seconds", std::to_string(static_cast<int>(p.secondsPerQuestion))},
                                {"pass", std::to_string(p.passMark())}});
            if (auto* b = card.getComponent<ll::Button>())
                b->onClick.add([me, i] {
                    if (auto* c = me.get()) static_cast<ExamScript*>(c)->StartExam(i);
                });
        });
    // The learner's own rounds first: mistakes, then bookmarks (their counts
    // are written each time the menu shows, see ownCards()).
    build(topicList.get(), topicTemplate.get(), 2, 2, portraitTopicColumns,
          [&](ll::Object& card, int i) {
              const bool mine = i == 0;
              card.setName(mine ? "StartMistakes" : "StartBookmarked");
              if (auto* x = childText(card, "Title"))
                  x->text = ll::tr(mine ? "exam.mistakes" : "exam.bookmarked");
              if (auto* b = card.getComponent<ll::Button>()) {
                  b->onClick.add([me, mine] {
                      auto* c = static_cast<ExamScript*>(me.get());
                      if (c && mine) c->StartMistakes();
                      if (c && !mine) c->StartBookmarked();
                  });
              }
          });
    build(
        topicList.get(), topicTemplate.get(), topics_.size(), 2, portraitTopicColumns,
        [&](ll::Object& card, int i) {
            const Topic& t = topics_[static_cast<std::size_t>(i)];
            if (auto* x = childText(card, "Title")) x->text = t.name;
            if (auto* x = childText(card, "Detail"))
                x->text = fill(topicDetail, {{"count", std::to_string(t.positions.size())}});
            if (auto* b = card.getComponent<ll::Button>()) {
                b->interactable = !t.positions.empty();
                b->onClick.add([me, i] {
                    if (auto* c = me.get()) static_cast<ExamScript*>(c)->StartTopic(i);
                });
            }
        },
        2);
    fitMenu();
}

namespace {
constexpr float kMenuFoot = 32;  // room under the last card of a scrolling menu
}  // namespace

void ExamScript::fitMenu() {
    // Each list is as tall as its cards, and the scrolling content as tall
    // as what it holds, in both layouts.
    ll::inEachLayout([&](bool portrait) {
        for (ll::Object* list : {presetList.get(), topicList.get()}) {
            if (!list) continue;
            float bottom = 0;
            for (std::size_t k = 0; k < list->childCount(); ++k) {
                const ll::Object& c = *list->child(k);
                if (c.activeSelf() && c.hasRect())
                    bottom = std::max(bottom, c.rect().anchoredPosition.y + c.rect().sizeDelta.y);
            }
            list->rectFor(portrait).sizeDelta.y = bottom;
        }
        ll::Object* body = menuContent.get();
        if (!portrait || !body) return;  // the landscape menu fits its screen as laid out
        float bottom = 0;
        for (std::size_t k = 0; k < body->childCount(); ++k) {
            const ll::Object& c = *body->child(k);
            if (c.activeSelf() && c.hasRect())
                bottom = std::max(bottom, c.rect().anchoredPosition.y + c.rect().sizeDelta.y);
        }
        body->rectFor(portrait).sizeDelta.y = bottom + kMenuFoot;
    });
}

std::vector<std::int32_t> ExamScript::keptPositions(const std::vector<std::string>& ids) const {
    std::map<std::string, std::int32_t> at;
    for (std::int32_t pos : bank_.numbers) at[bank_.id[static_cast<std::size_t>(pos)]] = pos;
    std::vector<std::int32_t> out;
    for (const std::string& id : ids)
        if (auto it = at.find(id); it != at.end()) out.push_back(it->second);
    return out;
}

void ExamScript::startPractice(const std::string& kind, const std::string& title,
                               std::vector<std::int32_t> pool) {
    if (pool.empty()) return;
    mode = "practice";
    roundKind_ = kind;
    roundTitle_ = title;
    topic_ = -1;
    setText(modeText, title);
    startRound(std::move(pool), practiceRound_);
}

void ExamScript::StartMistakes() {
    startPractice(quiz::kMistakesRound, ll::tr("exam.mistakes"),
                  keptPositions(quiz::mistakes(quiz::loadRounds())));
}

void ExamScript::StartBookmarked() {
    auto marks = quiz::bookmarks();
    startPractice(quiz::kBookmarkedRound, ll::tr("exam.bookmarked"),
                  keptPositions({marks.begin(), marks.end()}));
}

void ExamScript::show(const ll::Ref<ll::Object>& panel) {
    for (auto* p : {&menuPnl, &questionPnl, &resultPnl}) setActive(*p, p == &panel);
}

void ExamScript::StartExam(int preset) {
    if (preset < 0 || static_cast<std::size_t>(preset) >= presets_.size()) return;
    mode = "exam";
    roundKind_ = quiz::kTimedExam;
    preset_ = preset;
    const Preset& p = presets_[static_cast<std::size_t>(preset)];
    setText(modeText, fill(examTitle, {{"name", p.name}}));
    timeLeft = p.totalSeconds;
    startRound(bank_.numbers, p.questions);
}

void ExamScript::StartTopic(int topic) {
    if (topic < 0 || static_cast<std::size_t>(topic) >= topics_.size()) return;
    const Topic& t = topics_[static_cast<std::size_t>(topic)];
    if (t.positions.empty()) return;
    mode = "practice";
    roundKind_ = quiz::kTopicRound;
    topic_ = topic;
    roundTitle_ = fill(practiceTitle, {{"topic", t.name}});
    setText(modeText, roundTitle_);
    startRound(t.positions, practiceRound_);
}

void ExamScript::startRound(std::vector<std::int32_t> pool, int count) {
    stopRoutine("advance");
    kept_ = false;
    QGiven.clear();
    SelectAnswers.clear();
    correction.clear();
    correctCount = 0;
    const auto n = std::min<std::size_t>(static_cast<std::size_t>(std::max(count, 0)), pool.size());
    const quiz::DrawKeys keys = quiz::drawKeys(bank_);
    for (std::size_t k = 0; k < n; ++k) {
        const std::size_t at = quiz::drawIndex(pool, QGiven, keys);
        QGiven.push_back(pool[at]);
        pool.erase(pool.begin() + static_cast<std::ptrdiff_t>(at));
    }
    current_ = 0;
    shown_ = 0;
    const bool exam = mode == "exam";
    setActive(timerPnl, exam);
    if (auto* s = scorText.get()) s->object().setActive(!exam);
    setText(scorText, fill(scoreFormat, {{"right", "0"}}));
    if (auto* bar = timerBar.get()) {
        if (timerBarWidth_ == 0) timerBarWidth_ = bar->object().rect().sizeDelta.x;
    }
    show(questionPnl);
    if (QGiven.empty()) {
        Results();
        return;
    }
    showQuestion();
}

void ExamScript::showQuestion() {
    shown_ = std::max(shown_, current_ + 1);
    const auto a = static_cast<std::size_t>(QGiven[current_]);
    setText(QuestionText, bank_.Question[a]);
    setText(Option1Text, bank_.Option1[a]);
    setText(Option2Text, bank_.Option2[a]);
    setText(Option3Text, bank_.Option3[a]);
    for (auto* label : {Option1Text.get(), Option2Text.get(), Option3Text.get()})
        paint(label, neutralColor);
    setOptionsInteractable(true);
    if (auto* img = imageSPR.get()) {
        const bool has = a < pictures_.size() && pictures_[a];
        img->object().setActive(has);
        img->sprite = has ? pictures_[a] : ll::Sprite{};
    }
    setText(QueCntText, std::to_string(current_ + 1) + "/" + std::to_string(QGiven.size()));
    if (auto* b = bookmark.get()) b->showFor(bank_.id[a]);
    setActive(explanationPnl, false);
    setActive(NextBtn, false);
    waiting_ = false;
    if (mode == "exam") {
        const Preset& p = presets_[static_cast<std::size_t>(preset_)];
        if (p.totalSeconds == 0) timeLeft = p.secondsPerQuestion;
        onUpdate();
    }
}

void ExamScript::onUpdate() {
    if (ll::input().backKeyDown()) {
        const ll::Object* m = menuPnl.get();
        if (m && m->activeInHierarchy())
            home();
        else
            menu();
        return;
    }
    keys();
    if (mode != "exam" || current_ >= QGiven.size()) return;
    const Preset& p = presets_[static_cast<std::size_t>(preset_)];
    // A whole exam's clock keeps running through the pause after an answer;
    // a question's own clock stops once it is answered.
    const bool whole = p.totalSeconds > 0;
    if (whole ? timeLeft <= 0 : waiting_) return;
    const double total = whole ? p.totalSeconds : p.secondsPerQuestion;
    timeLeft = std::max(0.0, timeLeft - ll::time().deltaTime());
    const int shown = static_cast<int>(std::ceil(timeLeft));
    if (whole) {
        const std::string sec = std::to_string(shown % 60);
        setText(timerText,
                fill(timerTotalFormat, {{"time", std::to_string(shown / 60) + ":" +
                                                     (sec.size() < 2 ? "0" : "") + sec}}));
    } else {
        setText(timerText, fill(timerFormat, {{"seconds", std::to_string(shown)}}));
    }
    const ll::Color c = timeLeft <= (whole ? lowTotalTime : lowTime) ? timerLowColor : timerColor;
    if (auto* t = timerText.get()) t->color = c;
    if (auto* bar = timerBar.get()) {
        bar->color = c;
        // A share of its track, in the layout shown now.
        const ll::Object* track = bar->object().parent();
        const float full = track && track->hasRect() ? ll::layoutRect(*track).w : timerBarWidth_;
        bar->object().rect().sizeDelta.x =
            full * static_cast<float>(total > 0 ? timeLeft / total : 0);
    }
    if (timeLeft <= 0) whole ? examTimeUp() : timeUp();
}

// Keys in a round: 1, 2 and 3 answer; Enter goes on after an answer.
void ExamScript::keys() {
    const ll::Object* panel = questionPnl.get();
    if (!panel || !panel->activeInHierarchy() || current_ >= QGiven.size()) return;
    ll::Input& in = ll::input();
    static const char* const kKeys[3][2] = {
        {"Alpha1", "Keypad1"}, {"Alpha2", "Keypad2"}, {"Alpha3", "Keypad3"}};
    ll::Text* labels[] = {Option1Text.get(), Option2Text.get(), Option3Text.get()};
    for (int k = 0; k < 3; ++k)
        if ((in.getKeyDown(kKeys[k][0]) || in.getKeyDown(kKeys[k][1])) && labels[k] && !waiting_) {
            check(*labels[k]);
            return;
        }
    const ll::Object* nextBtn = NextBtn.get();
    if (nextBtn && nextBtn->activeInHierarchy() &&
        (in.getKeyDown("Return") || in.getKeyDown("KeypadEnter")))
        next();
}

void ExamScript::setOptionsInteractable(bool on) {
    for (auto* label : {Option1Text.get(), Option2Text.get(), Option3Text.get()}) {
        if (!label) continue;
        if (auto* b = label->object().getComponentInParent<ll::Button>()) b->interactable = on;
    }
}

ll::Routine ExamScript::advanceAfter(double seconds) {
    co_await ll::wait(seconds);
    next();
}

void ExamScript::check(ll::Text& selectedAnswer) {
    if (waiting_ || current_ >= QGiven.size()) return;
    const auto a = static_cast<std::size_t>(QGiven[current_]);
    const bool right = selectedAnswer.text == bank_.answer[a];
    SelectAnswers.push_back(selectedAnswer.text);
    correction.push_back(right ? 1 : 0);
    if (right) ++correctCount;
    waiting_ = true;
    setOptionsInteractable(false);
    Questions::Vibration::Vibrate(Questions::kBuzzMilliseconds);
    if (mode == "exam") {
        // The verdict waits for the results: the tap only shows it was taken.
        paint(&selectedAnswer, chosenColor);
        startRoutine("advance", advanceAfter(answerPause));
        return;
    }
    paint(&selectedAnswer, right ? rightColor : wrongColor);
    if (!right)
        for (auto* label : {Option1Text.get(), Option2Text.get(), Option3Text.get()})
            if (label && label->text == bank_.answer[a]) {
                paint(label, rightColor);
                break;
            }
    setText(scorText, fill(scoreFormat, {{"right", std::to_string(correctCount)}}));
    setText(explanationText, fill(explanationFormat, {{"text", bank_.explanation[a]}}));
    setActive(explanationPnl, !bank_.explanation[a].empty());
    setActive(NextBtn, true);
}

void ExamScript::timeUp() {
    SelectAnswers.push_back("");
    correction.push_back(0);
    waiting_ = true;
    timeLeft = 0;
    setOptionsInteractable(false);
    setText(timerText, timeUpText);
    startRoutine("advance", advanceAfter(timeUpPause));
}

void ExamScript::examTimeUp() {
    stopRoutine("advance");
    // The question on screen, unless it was just answered, and every one after
    // it are recorded unanswered; the results follow the usual pause.
    while (SelectAnswers.size() < QGiven.size()) {
        SelectAnswers.push_back("");
        correction.push_back(0);
    }
    current_ = QGiven.size() - 1;
    waiting_ = true;
    timeLeft = 0;
    setOptionsInteractable(false);
    setText(timerText, timeUpText);
    startRoutine("advance", advanceAfter(timeUpPause));
}

void ExamScript::checkLabel(std::string labelPath) {
    ll::Object* o = ll::scenes().findPath(labelPath);
    ll::Text* label = o ? o->getComponent<ll::Text>() : nullptr;
    if (!label) {
        ll::logError("ExamScript.check: no text element at '" + labelPath + "'");
        return;
    }
    check(*label);
}

void ExamScript::next() {
    if (!waiting_ || mode.empty()) return;
    stopRoutine("advance");
    if (++current_ >= QGiven.size()) {
        Results();
        return;
    }
    showQuestion();
}

void ExamScript::keepRound() {
    if (kept_ || QGiven.empty() || roundKind_.empty()) return;
    kept_ = true;
    quiz::Round r;
    r.kind = roundKind_;
    r.right = correctCount;
    r.total = static_cast<int>(QGiven.size());
    if (mode == "exam") {
        const Preset& p = presets_[static_cast<std::size_t>(preset_)];
        r.format = p.figures();
        r.passMark = std::min<int>(p.passMark(), r.total);
    } else if (roundKind_ == quiz::kTopicRound && topic_ >= 0) {
        r.topic = topics_[static_cast<std::size_t>(topic_)].id;
    }
    // Questions a whole exam's time left unseen count against its score, but
    // the learner never met them: they are no mistakes, nor answers of a topic.
    const std::size_t n = std::min({QGiven.size(), correction.size(), shown_});
    for (std::size_t k = 0; k < n; ++k)
        r.answers.push_back({bank_.id[static_cast<std::size_t>(QGiven[k])], correction[k] == 1});
    quiz::saveRound(r);
}

void ExamScript::Results() {
    keepRound();
    waiting_ = false;
    show(resultPnl);
    const bool exam = mode == "exam";
    const std::string right = std::to_string(correctCount), total = std::to_string(QGiven.size());
    if (exam) {
        const Preset& p = presets_[static_cast<std::size_t>(preset_)];
        const int pass = std::min<int>(p.passMark(), static_cast<int>(QGiven.size()));
        const bool passed = !QGiven.empty() && correctCount >= pass;
        setText(verdictText, passed ? passText : failText);
        if (auto* v = verdictText.get()) v->color = passed ? rightColor : timerLowColor;
        setText(
            verdictDetail,
            fill(examScore, {{"right", right}, {"total", total}, {"pass", std::to_string(pass)}}));
    } else {
        setText(verdictText, roundTitle_);
        if (auto* v = verdictText.get()) v->color = neutralColor;
        setText(verdictDetail, fill(practiceScore, {{"right", right}, {"total", total}}));
    }

    ll::Object* list = reviewContent.get();
    ll::Object* tmpl = reviewRow.get();
    if (!list || !tmpl) return;
    for (std::size_t k = 0; k < list->childCount(); ++k) list->child(k)->destroy();
    for (std::size_t k = 0; k < QGiven.size(); ++k) {
        const auto q = static_cast<std::size_t>(QGiven[k]);
        ll::Object* row = ll::instantiate(*tmpl, *list);
        row->setName("Row" + std::to_string(k + 1));
        ll::inEachLayout([&](bool portrait) {
            ll::RectTransform& r = row->rectFor(portrait);
            r.anchorMin = r.anchorMax = {0, 0};
            r.pivot = {0, 0};
            r.anchoredPosition = {0,
                                  static_cast<float>(k) * (tmpl->rect().sizeDelta.y + reviewGap)};
        });
        row->setActive(true);
        quiz::ReviewItem item;
        item.question = bank_.Question[q];
        item.chosen = SelectAnswers[k].empty() ? noAnswerText : SelectAnswers[k];
        item.right = bank_.answer[q];
        item.explanation = bank_.explanation[q];
        item.picture = q < pictures_.size() ? pictures_[q] : ll::Sprite{};
        item.correct = correction[k] == 1;
        item.entry = bank_.id[q];
        quiz::fillReviewRow(*row, item, correctImg, WrongImg);
    }
    float height = 0;
    const bool portraitNow = ll::portraitLayout();
    ll::inEachLayout([&](bool portrait) {
        const float pitch = tmpl->rect().sizeDelta.y + reviewGap;
        const float h = std::max(0.0f, static_cast<float>(QGiven.size()) * pitch - reviewGap);
        list->rectFor(portrait).sizeDelta.y = h;
        if (portrait == portraitNow) height = h;
    });
    if (auto* bar = reviewScrollbar.get()) {
        const ll::Object* view = list->parent();
        const float viewH = view && view->hasRect() ? ll::layoutRect(*view).h : height;
        bar->size = height > 0 ? std::min(1.0f, viewH / height) : 1.0f;
        bar->setValue(0);
    }
}

std::string ExamScript::rightAnswer() const {
    if (current_ >= QGiven.size()) return {};
    return bank_.answer[static_cast<std::size_t>(QGiven[current_])];
}

std::vector<std::string> ExamScript::givenIds() const {
    std::vector<std::string> out;
    for (std::int32_t pos : QGiven) out.push_back(bank_.id[static_cast<std::size_t>(pos)]);
    return out;
}

void ExamScript::again() {
    if (mode == "exam")
        StartExam(preset_);
    else if (roundKind_ == quiz::kMistakesRound)
        StartMistakes();
    else if (roundKind_ == quiz::kBookmarkedRound)
        StartBookmarked();
    else if (mode == "practice")
        StartTopic(topic_);
    // The mistakes all retired, or the bookmarks dropped: nothing is left to
    // ask, and the menu says so.
    const ll::Object* result = resultPnl.get();
    if (result && result->activeSelf()) menu();
}

void ExamScript::menu() {
    stopRoutine("advance");
    mode.clear();
    waiting_ = false;
    show(menuPnl);
    ownCards();
}

// How many mistakes and bookmarks there are now: a round or a bookmark since
// the menu was last shown changes them.
void ExamScript::ownCards() {
    ll::Object* list = topicList.get();
    if (!list) return;
    const std::size_t mistakes = keptPositions(quiz::mistakes(quiz::loadRounds())).size();
    auto marks = quiz::bookmarks();
    const std::size_t marked = keptPositions({marks.begin(), marks.end()}).size();
    for (const bool mine : {true, false}) {
        ll::Object* card = list->findChild(mine ? "StartMistakes" : "StartBookmarked");
        if (!card) continue;
        const std::size_t n = mine ? mistakes : marked;
        if (auto* x = childText(*card, "Detail"))
            x->text = n == 0 ? ll::tr(mine ? "exam.noMistakes" : "exam.noBookmarks")
                             : ll::tr(mine ? "exam.mistakesDetail" : "exam.bookmarkedDetail",
                                      {{"count", std::to_string(n)}});
        if (auto* b = card->getComponent<ll::Button>()) b->interactable = n > 0;
    }
}

void ExamScript::home() {
    stopRoutine("advance");
    ll::scenes().load(Constants::HOMESCENE);
}

void ExamScript::bind(ll::ClassBuilder<ExamScript>& b) {
    b.field("builtInBank", &ExamScript::builtInBank)
        .field("formats", &ExamScript::formats)
        .field("topicIndex", &ExamScript::topicIndex)
        .field("menuPnl", &ExamScript::menuPnl)
        .field("questionPnl", &ExamScript::questionPnl)
        .field("resultPnl", &ExamScript::resultPnl)
        .field("presetList", &ExamScript::presetList)
        .field("presetTemplate", &ExamScript::presetTemplate)
        .field("topicList", &ExamScript::topicList)
        .field("topicTemplate", &ExamScript::topicTemplate)
        .field("cardGap", &ExamScript::cardGap)
        .field("menuContent", &ExamScript::menuContent)
        .field("portraitTopicColumns", &ExamScript::portraitTopicColumns)
        .field("bookmark", &ExamScript::bookmark)
        .field("modeText", &ExamScript::modeText)
        .field("QueCntText", &ExamScript::QueCntText)
        .field("QuestionText", &ExamScript::QuestionText)
        .field("Option1Text", &ExamScript::Option1Text)
        .field("Option2Text", &ExamScript::Option2Text)
        .field("Option3Text", &ExamScript::Option3Text)
        .field("imageSPR", &ExamScript::imageSPR)
        .field("timerPnl", &ExamScript::timerPnl)
        .field("timerText", &ExamScript::timerText)
        .field("timerBar", &ExamScript::timerBar)
        .field("scorText", &ExamScript::scorText)
        .field("explanationPnl", &ExamScript::explanationPnl)
        .field("explanationText", &ExamScript::explanationText)
        .field("NextBtn", &ExamScript::NextBtn)
        .field("verdictText", &ExamScript::verdictText)
        .field("verdictDetail", &ExamScript::verdictDetail)
        .field("reviewContent", &ExamScript::reviewContent)
        .field("reviewRow", &ExamScript::reviewRow)
        .field("reviewScrollbar", &ExamScript::reviewScrollbar)
        .field("correctImg", &ExamScript::correctImg)
        .field("WrongImg", &ExamScript::WrongImg)
        .field("presetDetail", &ExamScript::presetDetail)
        .field("presetTotalDetail", &ExamScript::presetTotalDetail)
        .field("topicDetail", &ExamScript::topicDetail)
        .field("examTitle", &ExamScript::examTitle)
        .field("practiceTitle", &ExamScript::practiceTitle)
        .field("explanationFormat", &ExamScript::explanationFormat)
        .field("timerFormat", &ExamScript::timerFormat)
        .field("timerTotalFormat", &ExamScript::timerTotalFormat)
        .field("timeUpText", &ExamScript::timeUpText)
        .field("noAnswerText", &ExamScript::noAnswerText)
        .field("passText", &ExamScript::passText)
        .field("failText", &ExamScript::failText)
        .field("examScore", &ExamScript::examScore)
        .field("practiceScore", &ExamScript::practiceScore)
        .field("scoreFormat", &ExamScript::scoreFormat)
        .field("neutralColor", &ExamScript::neutralColor)
        .field("rightColor", &ExamScript::rightColor)
        .field("wrongColor", &ExamScript::wrongColor)
        .field("chosenColor", &ExamScript::chosenColor)
        .field("timerColor", &ExamScript::timerColor)
        .field("timerLowColor", &ExamScript::timerLowColor)
        .field("lowTime", &ExamScript::lowTime)
        .field("lowTotalTime", &ExamScript::lowTotalTime)
        .field("answerPause", &ExamScript::answerPause)
        .field("timeUpPause", &ExamScript::timeUpPause)
        .field("reviewGap", &ExamScript::reviewGap)
        .field("mode", &ExamScript::mode)
        .field("QGiven", &ExamScript::QGiven)
        .field("SelectAnswers", &ExamScript::SelectAnswers)
        .field("correction", &ExamScript::correction)
        .field("correctCount", &ExamScript::correctCount)
        .field("timeLeft", &ExamScript::timeLeft)
        .property("presetCount", &ExamScript::presetCount)
        .property("rightAnswer", &ExamScript::rightAnswer)
        .property("QGivenIds", &ExamScript::givenIds)
        .property("topicCount", &ExamScript::topicCount);
    b.op("StartExam", &ExamScript::StartExam)
        .op("StartTopic", &ExamScript::StartTopic)
        .op("StartMistakes", &ExamScript::StartMistakes)
        .op("StartBookmarked", &ExamScript::StartBookmarked)
        .op("check", &ExamScript::checkLabel)
        .op("next", &ExamScript::next)
        .op("again", &ExamScript::again)
        .op("menu", &ExamScript::menu)
        .op("home", &ExamScript::home);
}
