// The exam screen, beside the 20-question practice test: a timed exam in
// one of several formats, and practice rounds by topic.
//
// The menu lists the exam formats (presets) and the topics, both read from
// data: the formats from `formats` ("quiz/exam": number of questions,
// seconds per question or minutes for the whole exam, pass mark in percent,
// and the practice round's size) and the topics from `topicIndex`
// ("quiz/topics"). Their cards are copies of a laid-out template, one per
// format or topic.
//
// A timed exam draws its questions at random from the whole bank. Each
// question has its own countdown, or, in a format timed as a whole, one
// countdown runs over the whole exam; a tap records the answer without
// telling whether it was right, and the exam moves on; a question whose time
// runs out counts as wrong, and when a whole exam's time runs out every
// question left does. The results give the verdict (passed or not, against
// the format's pass mark) and the review list with every explanation.
//
// A topic practice draws a round of the topic's questions. Each answer is
// judged at once, as in the practice test, and its explanation is shown
// before the next question; the results list the round with explanations.
// Two more practice rounds stand before the topics: "My mistakes" (entries
// answered wrong and not since answered right twice in a row) and
// "Bookmarked" (the learner's bookmarks), each drawn from the learner's kept
// progress (quiz/Progress.h). Every finished round is kept there.
//
// Questions come from the installed "DATA.json" as for the practice test
// (or the built-in bank when that cannot be used); pictures pair with
// questions by sign name. Texts shown by the script are fields set with
// the layout. The back key leads from a round to the menu and from the
// menu home.
#pragma once

#include "platform/core/script.h"
#include "platform/ui/widgets.h"
#include "quiz/BankFile.h"
#include "quiz/BookmarkToggle.h"
#include "quiz/Progress.h"

#include <cstdint>
#include <string>
#include <vector>

class ExamScript : public ll::Script {
  public:
    struct Preset {
        std::string name;
        int questions = 20;
        double secondsPerQuestion = 30;  // the whole exam's time shared out, when it has one
        int passPercent = 60;
        int totalSeconds = 0;  // the whole exam's time ("minutes"), or 0: a time per question
        int passMark() const;  // right answers needed
        quiz::ExamFormat figures() const;  // as a kept round names its format
    };
    // The formats read from `formats` (those out of range left out, logged),
    // and the practice round's size when `practiceRound` is given.
    static std::vector<Preset> readPresets(const std::string& formats,
                                           int* practiceRound = nullptr);
    struct Topic {
        std::string id, name;
        std::vector<std::int32_t> positions;  // usable bank positions of the topic
    };

    // Data.
    std::string builtInBank = "quiz/bank";
    std::string formats = "quiz/exam";
    std::string topicIndex = "quiz/topics";

    // Layout.
    ll::Ref<ll::Object> menuPnl;
    ll::Ref<ll::Object> questionPnl;
    ll::Ref<ll::Object> resultPnl;
    ll::Ref<ll::Object> presetList;      // the preset cards go here
    ll::Ref<ll::Object> presetTemplate;  // a hidden card: children "Title", "Detail"
    ll::Ref<ll::Object> topicList;
    ll::Ref<ll::Object> topicTemplate;
    float cardGap = 12;                // between menu cards
    ll::Ref<ll::Object> menuContent;   // the menu's scrolling content, fitted to its lists
    int portraitTopicColumns = 2;      // the topic cards' columns in the portrait layout
    ll::Ref<BookmarkToggle> bookmark;  // on the question panel
    ll::Ref<ll::Text> modeText;
    ll::Ref<ll::Text> QueCntText;
    ll::Ref<ll::Text> QuestionText;
    ll::Ref<ll::Text> Option1Text;
    ll::Ref<ll::Text> Option2Text;
    ll::Ref<ll::Text> Option3Text;
    ll::Ref<ll::Image> imageSPR;
    ll::Ref<ll::Object> timerPnl;  // the countdown: shown in an exam only
    ll::Ref<ll::Text> timerText;
    ll::Ref<ll::Image> timerBar;  // its width shrinks with the time left
    ll::Ref<ll::Text> scorText;   // the running score: shown in a practice only
    ll::Ref<ll::Object> explanationPnl;
    ll::Ref<ll::Text> explanationText;
    ll::Ref<ll::Object> NextBtn;
    ll::Ref<ll::Text> verdictText;
    ll::Ref<ll::Text> verdictDetail;
    ll::Ref<ll::Object> reviewContent;  // review rows go here
    ll::Ref<ll::Object> reviewRow;      // a hidden row (see quiz/ReviewRow.h)
    ll::Ref<ll::Scrollbar> reviewScrollbar;
    ll::Sprite correctImg;
    ll::Sprite WrongImg;

    // Texts, with {placeholders}.
    std::string presetDetail = "{seconds} s a question, {pass} right to pass";
    std::string presetTotalDetail = "{minutes} minutes in all, {pass} right to pass";
    std::string topicDetail = "{count} questions";
    std::string examTitle = "Timed exam: {name}";
    std::string practiceTitle = "Practice: {topic}";
    std::string explanationFormat = "<color=#FCA311FF>Why:</color> {text}";
    std::string timerFormat = "{seconds} s";
    std::string timerTotalFormat = "{time} left";  // {time}: minutes:seconds
    std::string timeUpText = "Time is up";
    std::string noAnswerText = "No answer: time ran out";
    std::string passText = "Passed";
    std::string failText = "Not passed";
    std::string examScore = "{right} of {total} right; {pass} needed to pass";
    std::string practiceScore = "{right} of {total} right";
    std::string scoreFormat = "Score : {right}";

    ll::Color neutralColor = ll::Color::white();
    ll::Color rightColor = ll::Color::green();
    ll::Color wrongColor = ll::Color::red();
    ll::Color chosenColor{0.988f, 0.639f, 0.067f, 1};  // an exam answer, not judged yet
    ll::Color timerColor{0.988f, 0.639f, 0.067f, 1};
    ll::Color timerLowColor{1, 0.3f, 0.3f, 1};
    double lowTime = 5;        // seconds left when the countdown turns red
    double lowTotalTime = 60;  // the same for a whole exam's countdown
    double answerPause = 0.6;  // an exam's pause after a tap, seconds
    double timeUpPause = 1.2;  // and after a time-out
    float reviewGap = 10;      // between review rows

    // The round on screen (readable by tests and the driver).
    std::string mode;  // "exam", "practice" or empty (the menu)
    std::vector<std::int32_t> QGiven;
    std::vector<std::string> SelectAnswers;  // empty for a question whose time ran out
    std::vector<std::int32_t> correction;
    std::int32_t correctCount = 0;
    double timeLeft = 0;

    void onCreate() override;
    void onStart() override;
    void onUpdate() override;

    void StartExam(int preset);  // index into the presets
    void StartTopic(int topic);  // index into the topics
    void StartMistakes();
    void StartBookmarked();
    // A round another screen asks for as this screen starts (the progress
    // screen's "Practise my mistakes"): a kind of quiz/Progress.h, used once.
    static std::string startWith;
    void check(ll::Text& selectedAnswer);
    void next();
    void again();  // the same exam format or topic once more
    void menu();
    void home();

    const std::vector<Preset>& presets() const { return presets_; }
    // The right answer of the question on screen; the ids of the round's entries.
    std::string rightAnswer() const;
    std::vector<std::string> givenIds() const;
    const std::vector<Topic>& topics() const { return topics_; }
    int presetCount() const { return static_cast<int>(presets_.size()); }
    int topicCount() const { return static_cast<int>(topics_.size()); }
    static void bind(ll::ClassBuilder<ExamScript>& b);

  private:
    void readData();
    void buildMenu();
    void fitMenu();
    void startRound(std::vector<std::int32_t> pool, int count);
    void showQuestion();
    void keys();
    void ownCards();
    void timeUp();
    void examTimeUp();  // the whole exam's time: every question left counts unanswered
    ll::Routine advanceAfter(double seconds);
    void Results();
    void show(const ll::Ref<ll::Object>& panel);
    void setOptionsInteractable(bool on);
    void checkLabel(std::string labelPath);
    std::string fill(std::string format,
                     std::initializer_list<std::pair<const char*, std::string>> values) const;

    quiz::BankTables bank_;
    std::vector<ll::Sprite> pictures_;
    std::vector<Preset> presets_;
    std::vector<Topic> topics_;
    int practiceRound_ = 10;
    int preset_ = -1;
    int topic_ = -1;
    std::string roundKind_;   // what the round is kept as (quiz/Progress.h)
    std::string roundTitle_;  // a practice round's name
    // Usable bank positions of the learner's mistakes and bookmarks.
    std::vector<std::int32_t> keptPositions(const std::vector<std::string>& ids) const;
    void startPractice(const std::string& kind, const std::string& title,
                       std::vector<std::int32_t> pool);
    bool kept_ = false;  // the finished round is in the learner's progress
    void keepRound();
    std::size_t current_ = 0;  // index into QGiven of the question on screen
    std::size_t shown_ = 0;    // questions of the round shown so far
    bool waiting_ = false;     // answered (or timed out), before the next question
    float timerBarWidth_ = 0;
};
