// What surrounds a driving level: the intro popup that freezes time when the
// level opens, the next-track popup, the level-completed and level-failed
// screens, and the rule by which a completed level unlocks the next one.
#pragma once

#include "platform/core/script.h"
#include "platform/ui/widgets.h"

#include <string>
#include <vector>

// The unlocking rule, applied once each time a level is completed: finishing
// the highest open level (or the test drive at count 8) raises the stored
// count by one, never past 9; replaying a lower level changes nothing.
void recordLevelCompleted();

// What a track is called and what it teaches, laid out on each track's object.
// Also what the examiner judges on it (see Examiner.h) and its picture seen
// from above with where that picture puts the world (see TrackMapFrame).
class TrackInfo : public ll::Component {
  public:
    std::string title;
    std::string teaches;
    std::vector<std::string> criteria;
    ll::Sprite map;
    ll::Vec2 mapSize{640, 400};
    ll::Vec2 mapOrigin;
    ll::Vec2 mapOffset;
    float mapScale = 1;
    bool mapTurned = false;
    static void bind(ll::ClassBuilder<TrackInfo>& b);
};

class LevelPopUpScript : public ll::Script {
  public:
    ll::Ref<ll::Object> panel;
    ll::Ref<ll::Image> img;
    std::vector<ll::Sprite> levelName;  // one intro picture per practice track 0..6
    // Beside the picture: the track's name and the one line it teaches, from
    // the TrackInfo of child <track> of `tracks`.
    ll::Ref<ll::Object> tracks;
    ll::Ref<ll::Text> title;
    ll::Ref<ll::Text> info;

    void onStart() override;
    // Enter starts driving, as the popup's Drive button does.
    void onUpdate() override;
    void close();
    static void bind(ll::ClassBuilder<LevelPopUpScript>& b);
};

class NextTrack : public ll::Script {
  public:
    ll::Ref<ll::Object> panel;

    void onStart() override;
    void onUpdate() override;  // Enter goes on
    void close();
    static void bind(ll::ClassBuilder<NextTrack>& b);
};

// The examiner's sheet on a result screen: the track's picture from above in
// `map`, with the path driven (forward amber, reverse blue) and each fault
// marked (minor amber, major red) drawn over it by its Lines.
void showExamMap(ll::Object* map);

class LevelCompletedScript : public ll::Script {
  public:
    ll::Ref<ll::Object> BannerImageBtn;
    ll::Ref<ll::Object> map;
    ll::Ref<ll::Text> scoreText;   // "90 of 100 points"
    ll::Ref<ll::Text> detailText;  // points lost and the time
    ll::Ref<ll::Text> faultsText;  // one line per fault

    void onStart() override;
    void onUpdate() override;
    void Home();
    void Retry();
    void Next();
    void OurAdLink();
    // The card's height with and without the promoted-app button at its foot.
    static constexpr float kCardHeight = 640;
    static constexpr float kBannerRoom = 80;
    void fitCard();
    ll::Routine ShowRate();
    // Puts the promoted app's picture on BannerImageBtn.
    ll::Routine OurBannerShow();
    static void bind(ll::ClassBuilder<LevelCompletedScript>& b);
};

class LevelFailed : public ll::Script {
  public:
    ll::Ref<ll::Object> map;
    ll::Ref<ll::Text> causeText;  // the fault that failed the drive
    ll::Ref<ll::Text> whereText;  // where, and when

    void onStart() override;
    void onUpdate() override;
    void Home();
    void Retry();
    static void bind(ll::ClassBuilder<LevelFailed>& b);
};
