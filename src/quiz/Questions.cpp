#include "quiz/Questions.h"

#include "common/Constants.h"
#include "monetization/AdsManager.h"
#include "platform/app/engine.h"
#include "platform/core/log.h"
#include "platform/core/scenes.h"
#include "platform/core/strings.h"
#include "platform/input/input.h"
#include "platform/input/vibration.h"
#include "quiz/BankFile.h"
#include "quiz/Progress.h"
#include "quiz/ReviewRow.h"

#include <algorithm>

namespace {

const ll::Color kNeutral = ll::Color::white();
const ll::Color kRight = ll::Color::green();
const ll::Color kWrongChoice = ll::Color::red();

// An option button is reached from its label: the nearest button and the
// nearest picture (its background) at or above the label.
void paint(const ll::Text* label, ll::Color c) {
    if (!label) return;
    if (auto* bg = label->object().getComponentInParent<ll::Image>()) bg->color = c;
}

void setInteractable(const ll::Text* label, bool on) {
    if (!label) return;
    if (auto* b = label->object().getComponentInParent<ll::Button>()) b->interactable = on;
}

void setText(const ll::Ref<ll::Text>& t, std::string s) {
    if (auto* p = t.get()) p->text = std::move(s);
}

void show(const ll::Ref<ll::Object>& o, bool on) {
    if (auto* p = o.get()) p->setActive(on);
}

ll::Text* textOf(ll::Object* row, std::size_t child) {
    if (!row || child >= row->childCount()) return nullptr;
    return row->child(child)->getComponent<ll::Text>();
}

}  // namespace

void Questions::Vibration::Vibrate(std::int64_t milliseconds) {
    ll::vibration().vibrate(milliseconds);
}

void Questions::Vibration::Vibrate(const std::vector<std::int64_t>& pattern, std::int32_t repeat) {
    ll::vibration().vibratePattern(pattern, repeat);
}

void Questions::Vibration::Cancel() {
    ll::vibration().cancel();
}

void Questions::onCreate() {
    ReadBank();
}

void Questions::ReadBank() {
    quiz::BankTables t;
    quiz::loadBank(builtInBank, t);
    // Pictures pair with questions by each entry's own sign name, so the
    // table always matches the bank that was read, whichever it is.
    if (Image.empty()) Image = quiz::pictureTable(t.sign, ll::Engine::current().assetDir());

    Question = std::move(t.Question);
    answer = std::move(t.answer);
    Option1 = std::move(t.Option1);
    Option2 = std::move(t.Option2);
    Option3 = std::move(t.Option3);
    Explanation = std::move(t.explanation);
    drawKeys_ = quiz::drawKeys(t);
    Sign = std::move(t.sign);
    Id = std::move(t.id);
    NoLevels = t.NoLevels;
    numbers = std::move(t.numbers);
    if (Image.size() < Question.size()) Image.resize(Question.size());
}

void Questions::onStart() {
    testLength_ = static_cast<int>(std::min<std::size_t>(kQuestionsPerTest, numbers.size()));
    if (testLength_ == 0) {
        ll::logError("No questions to ask");
        show(questionPnl, false);
        Results();
        show(resultPnl, true);
        return;
    }
    if (testLength_ < kQuestionsPerTest) setText(QueCntText, "1/" + std::to_string(testLength_));
    SetQuestion();
}

// The number keys of the row and of the keypad.
const char* const kOptionKeys[3][2] = {
    {"Alpha1", "Keypad1"}, {"Alpha2", "Keypad2"}, {"Alpha3", "Keypad3"}};

void Questions::onUpdate() {
    ll::Input& in = ll::input();
    const ll::Object* panel = questionPnl.get();
    if (!panel || !panel->activeInHierarchy()) return;
    ll::Text* labels[] = {Option1Text.get(), Option2Text.get(), Option3Text.get()};
    for (int k = 0; k < 3; ++k) {
        if (!in.getKeyDown(kOptionKeys[k][0]) && !in.getKeyDown(kOptionKeys[k][1])) continue;
        ll::Button* b =
            labels[k] ? labels[k]->object().getComponentInParent<ll::Button>() : nullptr;
        if (b && b->interactable) check(*labels[k]);
        return;
    }
    const ll::Object* nextBtn = NextBtn.get();
    if (nextBtn && nextBtn->activeInHierarchy() &&
        (in.getKeyDown("Return") || in.getKeyDown("KeypadEnter")))
        next();
}

void Questions::SetQuestion() {
    if (numbers.empty()) return;
    // Uniform among the entries left, leaving out those kept apart from one
    // already asked (the same picture, or an "apart" mark in common).
    const auto k = static_cast<std::ptrdiff_t>(quiz::drawIndex(numbers, QGiven, drawKeys_));
    const std::int32_t a = numbers[static_cast<std::size_t>(k)];
    QGiven.push_back(a);
    numbers.erase(numbers.begin() + k);
    const auto i = static_cast<std::size_t>(a);

    setText(QuestionText, Question[i]);
    checkAnswer = answer[i];
    for (auto* label : {Option1Text.get(), Option2Text.get(), Option3Text.get()})
        paint(label, kNeutral);
    setText(Option1Text, Option1[i]);
    setText(Option2Text, Option2[i]);
    setText(Option3Text, Option3[i]);

    if (auto* img = imageSPR.get()) {
        const bool has = i < Image.size() && Image[i];
        img->object().setActive(has);
        img->sprite = has ? Image[i] : ll::Sprite{};
    }
    show(NextBtn, false);
    if (auto* b = bookmark.get()) b->showFor(i < Id.size() ? Id[i] : std::string());
    if (auto* pnl = questionPnl.get())
        if (auto* anim = pnl->getComponent<ll::Animation>()) anim->play("Play");
}

void Questions::setOptionsInteractable(bool on) {
    for (auto* label : {Option1Text.get(), Option2Text.get(), Option3Text.get()})
        setInteractable(label, on);
}

void Questions::check(ll::Text& selectedAnswer) {
    SelectAnswers.push_back(selectedAnswer.text);
    if (selectedAnswer.text == checkAnswer) {
        correction.push_back(1);
        ++correctCount;
        setText(scorText, ll::tr("quiz.score") + std::to_string(correctCount));
        paint(&selectedAnswer, kRight);
        setOptionsInteractable(false);
    } else {
        paint(&selectedAnswer, kWrongChoice);
        setOptionsInteractable(false);
        for (auto* label : {Option1Text.get(), Option2Text.get(), Option3Text.get()}) {
            if (label && label->text == checkAnswer) {
                paint(label, kRight);
                break;
            }
        }
        correction.push_back(0);
    }
    show(NextBtn, true);
    Vibration::Vibrate(kBuzzMilliseconds);
}

void Questions::checkLabel(std::string labelPath) {
    ll::Object* o = ll::scenes().findPath(labelPath);
    ll::Text* label = o ? o->getComponent<ll::Text>() : nullptr;
    if (!label) {
        ll::logError("Questions.check: no text element at '" + labelPath + "'");
        return;
    }
    check(*label);
}

void Questions::next() {
    setOptionsInteractable(true);
    if (numbeffQuestions + 1 >= testLength_) {
        show(questionPnl, false);
        Results();
        show(resultPnl, true);
        return;
    }
    SetQuestion();
    ++numbeffQuestions;
    setText(QueCntText, std::to_string(numbeffQuestions + 1) + "/" + std::to_string(testLength_));
}

// The finished test joins the learner's progress, once.
void Questions::keepRound() {
    if (kept_ || QGiven.empty()) return;
    kept_ = true;
    quiz::Round r;
    r.kind = quiz::kPracticeTest;
    r.right = correctCount;
    r.total = testLength_;
    r.passMark = passMark(testLength_);
    const std::size_t n = std::min(QGiven.size(), correction.size());
    for (std::size_t k = 0; k < n; ++k) {
        const auto q = static_cast<std::size_t>(QGiven[k]);
        r.answers.push_back({q < Id.size() ? Id[q] : std::string(), correction[k] == 1});
    }
    quiz::saveRound(r);
}

void Questions::Results() {
    keepRound();
    const int pass = passMark(testLength_);
    const bool passed = testLength_ > 0 && correctCount >= pass;
    setText(verdictText, ll::tr(passed ? "exam.passed" : "exam.notPassed"));
    if (auto* v = verdictText.get()) v->color = passed ? kRight : ll::Color{1, 0.3f, 0.3f, 1};
    setText(verdictDetail, ll::tr("exam.examScore", {{"right", std::to_string(correctCount)},
                                                     {"total", std::to_string(testLength_)},
                                                     {"pass", std::to_string(pass)}}));
    ll::Object* list = contant.get();
    if (!list) return;
    const std::size_t shown = std::min({QGiven.size(), SelectAnswers.size(), correction.size()});
    const std::size_t rows = std::min<std::size_t>(kQuestionsPerTest, list->childCount());
    for (std::size_t k = 0; k < rows; ++k) {
        ll::Object* row = list->child(k);
        row->setActive(k < shown);
        if (k >= shown) continue;
        const auto q = static_cast<std::size_t>(QGiven[k]);
        quiz::ReviewItem item;
        item.question = Question[q];
        item.chosen = SelectAnswers[k];
        item.right = answer[q];
        item.explanation = q < Explanation.size() ? Explanation[q] : std::string();
        item.picture = q < Image.size() ? Image[q] : ll::Sprite{};
        item.correct = correction[k] == 1;
        item.entry = q < Id.size() ? Id[q] : std::string();
        quiz::fillReviewRow(*row, item, correctImg, WrongImg);
    }
    if (list->childCount() <= static_cast<std::size_t>(kQuestionsPerTest)) return;
    ll::Object* scoreRow = list->child(kQuestionsPerTest);
    if (auto* t = textOf(scoreRow, 1))
        t->text = std::to_string(correctCount) + "/" + std::to_string(testLength_);
    // A short test: the score row moves up under the last row shown.
    // In both layouts, from where the rows stand (the list is built once).
    if (shown < rows && rows > 1) {
        ll::inEachLayout([&](bool portrait) {
            const float pitch = list->child(1)->rect().anchoredPosition.y -
                                list->child(0)->rect().anchoredPosition.y;
            const float top =
                list->child(static_cast<std::size_t>(shown))->rect().anchoredPosition.y;
            const float lift = scoreRow->rect().anchoredPosition.y - top;
            if (lift <= 0 || pitch <= 0) return;  // already moved up
            scoreRow->rectFor(portrait).anchoredPosition.y = top;
            list->rectFor(portrait).sizeDelta.y = std::max(0.0f, list->rect().sizeDelta.y - lift);
        });
    }
}

void Questions::home() {
    if (auto* ads = AdsManager::adsManager.get()) ads->from7LevelCompleted = true;
    ll::scenes().load(Constants::HOMESCENE);
}

void Questions::restest() {
    ll::scenes().load("DriveTest");
}

void Questions::bind(ll::ClassBuilder<Questions>& b) {
    b.field("Question", &Questions::Question)
        .field("answer", &Questions::answer)
        .field("Option1", &Questions::Option1)
        .field("Option2", &Questions::Option2)
        .field("Option3", &Questions::Option3)
        .field("Image", &Questions::Image)
        .field("NoLevels", &Questions::NoLevels)
        .field("numbers", &Questions::numbers)
        .field("Explanation", &Questions::Explanation)
        .field("Sign", &Questions::Sign)
        .field("Id", &Questions::Id)
        .field("QGiven", &Questions::QGiven)
        .field("SelectAnswers", &Questions::SelectAnswers)
        .field("correction", &Questions::correction)
        .field("checkAnswer", &Questions::checkAnswer)
        .field("correctCount", &Questions::correctCount)
        .field("numbeffQuestions", &Questions::numbeffQuestions)
        .field("NextBtn", &Questions::NextBtn)
        .field("QuestionText", &Questions::QuestionText)
        .field("Option1Text", &Questions::Option1Text)
        .field("Option2Text", &Questions::Option2Text)
        .field("Option3Text", &Questions::Option3Text)
        .field("imageSPR", &Questions::imageSPR)
        .field("QueCntText", &Questions::QueCntText)
        .field("scorText", &Questions::scorText)
        .field("questionPnl", &Questions::questionPnl)
        .field("resultPnl", &Questions::resultPnl)
        .field("contant", &Questions::contant)
        .field("correctImg", &Questions::correctImg)
        .field("WrongImg", &Questions::WrongImg)
        .field("verdictText", &Questions::verdictText)
        .field("verdictDetail", &Questions::verdictDetail)
        .field("bookmark", &Questions::bookmark)
        .field("builtInBank", &Questions::builtInBank);
    b.op("check", &Questions::checkLabel)
        .op("next", &Questions::next)
        .op("home", &Questions::home)
        .op("restest", &Questions::restest);
}
