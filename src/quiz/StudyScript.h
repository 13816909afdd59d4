// The study mode, reached from the home screen: the whole question bank to
// read, each entry with its answer, its explanation, its sign and a
// bookmark control, in the language on screen.
//
// Filters down the side pick all topics, one topic or the learner's
// bookmarks; the search field (typed on the keyboard, through an input
// method, or on the on-screen keys) narrows the entries as the user types,
// matching question, options and explanation in English and Hindi alike
// (quiz/StudyIndex.h). The list is virtual: only the rows in view exist.
#pragma once

#include "platform/core/script.h"
#include "platform/ui/input_field.h"
#include "platform/ui/virtual_list.h"
#include "platform/ui/widgets.h"
#include "quiz/BankFile.h"
#include "quiz/StudyIndex.h"

#include <memory>
#include <string>
#include <vector>

class StudyScript : public ll::Script {
  public:
    std::string builtInBank = "quiz/bank";
    std::string topicIndex = "quiz/topics";

    ll::Ref<ll::InputField> search;
    ll::Ref<ll::VirtualList> entries;
    ll::Ref<ll::Text> countText;
    ll::Ref<ll::Object> filterList;      // the filter buttons go here
    ll::Ref<ll::Object> filterTemplate;  // a hidden button with a child "Label"
    ll::Ref<ll::Object> keys;            // the on-screen keys, hidden until asked for: children
                               // "Latin" and "Devanagari", one shown (Devanagari in Hindi)
    ll::Color filterColor{0.18f, 0.263f, 0.447f, 1};
    ll::Color chosenColor{0.988f, 0.639f, 0.067f, 1};
    float filterGap = 6;
    int portraitFilterColumns = 1;  // the filters' columns in the portrait layout

    // What is shown, for tests and the driver.
    std::string filter;                 // "" all topics, a topic id, or "bookmarked"
    std::vector<std::string> shownIds;  // entries listed, in order

    void onStart() override;
    // The back key hides the on-screen keys when they show, else goes home.
    void onUpdate() override;
    void home();
    void SetFilter(int which);  // 0 all, 1.. the topics in order, then bookmarked
    void Keys();                // shows or hides the on-screen keys
    // While the on-screen keys show, the entries' view ends above them (so
    // every row can be scrolled into sight); hidden, it has its height again.
    void fitEntries();
    void SwitchKeys();  // Latin letters or Devanagari
    void typeKey(std::string key);
    void backSpace();
    void clearSearch();
    // Lists what the filter and the search pick, from the top.
    void refresh();
    static void bind(ll::ClassBuilder<StudyScript>& b);

  private:
    void load();
    void buildFilters();
    // Fills the list with shown_, keeping where the view stands.
    void showEntries();
    // A row's bookmark was kept or dropped: under "Bookmarked" a dropped one leaves the list.
    void bookmarkChanged(std::string id, bool on);
    quiz::BankTables bank_;
    std::vector<ll::Sprite> pictures_;
    std::unique_ptr<quiz::StudyIndex> index_;
    std::vector<quiz::TopicName> topics_;
    std::vector<std::int32_t> shown_;
    bool cutPortrait_ = false;  // the layout keysCut_ was made in
    float keysCut_ = 0;         // reference units the entries' view is shortened by
};
