// Path arrows and stop zones.
//
// A track's path is a row of trigger volumes in driving order, each with a
// PathArrowScript. Driving through an arrow in the right gear (reverse
// arrows only while the gear lever is in reverse) collects it and reveals
// the next ones. The arrow tagged "LevelComplete" is the finish: a body
// entering arms it, the car at rest in it starts a 3-2-1-0 countdown, and
// at "0" the level is won. A body leaving it while moving disarms it.
//
// A StopScript zone asks for a full stop: the car at rest inside it for 2 s
// removes the zone; leaving it before that fails the level.
#pragma once

#include "platform/core/script.h"
#include "platform/ui/widgets.h"

class PathArrowScript : public ll::Script {
  public:
    ll::Ref<ll::Object> path;
    ll::Ref<ll::Object> buttons;
    ll::Ref<ll::Object> Break;
    bool Reverce = false;
    bool bbtnPrss = false;
    bool comp = false;
    int a = 0;
    float count = 0;
    ll::Ref<ll::Text> counttext;
    ll::Ref<ll::Object> endOver;

    void onStart() override;
    void onUpdate() override;
    void onTriggerEnter(ll::Object& other) override;
    void onTriggerStay(ll::Object& other) override;
    void onTriggerExit(ll::Object& other) override;

    void SetNextArrow();
    void OverOpen();
    void DistroyObj();
    ll::Routine timecount();
    static void bind(ll::ClassBuilder<PathArrowScript>& b);

  private:
    bool isFinish() const;
    void label(const char* text);
};

class StopScript : public ll::Script {
  public:
    int a = 0;

    void onTriggerStay(ll::Object& other) override;
    void onTriggerExit(ll::Object& other) override;
    void DistroyObj();
    static void bind(ll::ClassBuilder<StopScript>& b);
};
