// The progress screen, reached from the home screen: the learner's kept
// rounds (quiz/Progress.h) shown back.
//
// - "Ready for the test?": a plain statement from the last timed exams of
//   one format (the latest exam's): passed 3 of the last 3, or how far off.
// - The score trend: the last rounds' share right as a line chart, with the
//   pass mark as a level line.
// - The last rounds, newest first: when, what, the score.
// - The share right per topic, the weakest first (entries paired with
//   topics through the bank by id; entries the bank no longer has are
//   left out).
// - A way to practise the mistakes (the exam screen's mistakes round),
//   shown while there are any.
//
// Lists are virtual (only the rows in view exist) in scroll views; the
// layout is scene data. Texts come from the string tables.
#pragma once

#include "platform/core/script.h"
#include "platform/ui/chart.h"
#include "platform/ui/virtual_list.h"
#include "platform/ui/widgets.h"
#include "quiz/BankFile.h"
#include "quiz/ExamScript.h"
#include "quiz/Progress.h"

#include <cstdint>
#include <string>
#include <vector>

class ProgressScript : public ll::Script {
  public:
    std::string builtInBank = "quiz/bank";
    std::string topicIndex = "quiz/topics";
    std::string formats = "quiz/exam";

    ll::Ref<ll::Text> readyText;
    ll::Ref<ll::LineChart> chart;
    ll::Ref<ll::Text> trendNote;
    ll::Ref<ll::Object> trendPnl;   // the chart and its labels: hidden with no rounds
    ll::Ref<ll::Object> emptyText;  // shown with no rounds
    ll::Ref<ll::VirtualList> roundsList;
    ll::Ref<ll::VirtualList> topicsList;
    ll::Ref<ll::Object> mistakesButton;  // PractiseMistakes: its label names the count
    int trendRounds = 20;                // rounds the chart shows
    int listRounds = 200;                // rounds the list shows
    int passPercent = 60;                // the level line of the chart

    // What the screen shows, for tests and the driver.
    std::vector<std::string> roundLines;  // "when|what|score", newest first
    std::vector<std::string> topicLines;  // "topic|share"
    std::int32_t mistakeCount = 0;

    void onStart() override;
    void onUpdate() override;  // the back key goes home
    void home();
    void PractiseMistakes();
    static void bind(ll::ClassBuilder<ProgressScript>& b);

  private:
    void build();
    std::string formatName(const quiz::ExamFormat& f) const;
    std::string describe(const quiz::Round& r) const;
    std::vector<ExamScript::Preset> presets_;  // the exam formats offered now
    std::vector<quiz::TopicName> topics_;
};
