// The quiz screen: one practice test of the learner's-licence exam.
//
// When the screen is created it reads the bank from "DATA.json" in the data
// folder into its tables; when it starts it draws the first of 20 different
// entries. Each tap on an option is judged at once (chosen option green or
// red, the right one green after a wrong choice, the running score, a short
// buzz); after the 20th answer the question panel gives way to a review list
// of every question with the chosen and the right answer and the score.
//
// Where the bank falls short:
// - a missing, unreadable or invalid "DATA.json" (or one without a usable
//   entry) is logged and this run uses the built-in bank `builtInBank`; the
//   file itself is left alone;
// - an entry lacking a member keeps its position but is never drawn;
// - with fewer than 20 usable entries the test ends after the last of them,
//   and the counter and the score count out of that number.
//
// The picture table `Image` is laid out with the screen: either as a list of
// pictures, or, when that list is empty, built from the "sign" members of
// the bank that was read, each entry's picture found by its own sign name.
// Entries past the end of a laid-out table have no picture.
//
// Each review row shows, besides the question and the two answers, the
// entry's explanation and, for a sign question, the sign (quiz/ReviewRow.h),
// so that rows asking "What does this sign mean?" can be told apart.
#pragma once

#include "platform/core/script.h"
#include "platform/ui/widgets.h"
#include "quiz/BankFile.h"
#include "quiz/BookmarkToggle.h"

#include <cstdint>
#include <string>
#include <vector>

class Questions : public ll::Script {
  public:
    // The bank tables, one slot per bank position.
    std::vector<std::string> Question;
    std::vector<std::string> answer;
    std::vector<std::string> Option1;
    std::vector<std::string> Option2;
    std::vector<std::string> Option3;
    std::vector<ll::Sprite> Image;
    std::int32_t NoLevels = 0;
    std::vector<std::int32_t> numbers;     // positions not drawn yet in this run
    std::vector<std::string> Explanation;  // per bank position, may be empty
    std::vector<std::string> Sign;         // per bank position: "group/id" or empty
    std::vector<std::string> Id;           // per bank position: the entry's lasting id

    std::vector<std::int32_t> QGiven;        // positions drawn, in the order shown
    std::vector<std::string> SelectAnswers;  // chosen label per answered question
    std::vector<std::int32_t> correction;    // 1 right, 0 wrong, per answered question

    ll::Ref<ll::Object> NextBtn;
    ll::Ref<ll::Text> QuestionText;
    ll::Ref<ll::Text> Option1Text;
    ll::Ref<ll::Text> Option2Text;
    ll::Ref<ll::Text> Option3Text;
    ll::Ref<ll::Image> imageSPR;
    ll::Ref<ll::Text> QueCntText;
    ll::Ref<ll::Text> scorText;
    ll::Ref<ll::Object> questionPnl;  // carries an animation with the state "Play"
    ll::Ref<ll::Object> resultPnl;
    ll::Ref<ll::Object> contant;  // rows 0-19 of the review list, then the score row
    ll::Sprite correctImg;
    ll::Sprite WrongImg;
    // The results open with the verdict against the pass mark and the score.
    ll::Ref<ll::Text> verdictText;
    ll::Ref<ll::Text> verdictDetail;
    ll::Ref<BookmarkToggle> bookmark;  // on the question panel

    // The built-in bank asset ("quiz/bank"): the bank of last resort.
    std::string builtInBank;

    // The vibration bridge. The device is reached through the platform's
    // vibration service (a game controller's rumble on desktop).
    class Vibration {
      public:
        static void Vibrate(std::int64_t milliseconds);
        static void Vibrate(const std::vector<std::int64_t>& pattern, std::int32_t repeat);
        static void Cancel();
        static bool HasVibrator() { return true; }
        static bool isAndroid() { return true; }
    };

    static constexpr int kQuestionsPerTest = 20;
    // The share of right answers that passes the learner's test (Central
    // Motor Vehicles Rules), in percent.
    static constexpr int kPassPercent = 60;
    // Right answers needed to pass a test of `questions`, rounded up.
    static int passMark(int questions) { return (questions * kPassPercent + 99) / 100; }
    static constexpr std::int64_t kBuzzMilliseconds = 60;

    void onCreate() override;
    void onStart() override;
    // Keys: 1, 2 and 3 answer; Enter goes on.
    void onUpdate() override;

    void check(ll::Text& selectedAnswer);
    void next();
    void home();
    void restest();

    void SetQuestion();
    void Results();
    // The creation step: the bank tables from the data folder's file.
    void ReadBank();

    static void bind(ll::ClassBuilder<Questions>& b);

  private:
    // Bound to the option buttons: the label is given by its path.
    void checkLabel(std::string labelPath);
    void setOptionsInteractable(bool on);

    std::string checkAnswer;
    std::int32_t correctCount = 0;
    std::int32_t numbeffQuestions = 0;
    int testLength_ = kQuestionsPerTest;
    bool kept_ = false;  // the finished test is in the learner's progress
    void keepRound();
    quiz::DrawKeys drawKeys_;  // what keeps entries out of one run
};
