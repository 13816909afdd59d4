// The town's other road users: a traffic light, a zebra crossing with the
// people who cross it, and cars that keep their lanes. All of them move by
// the level's own clock (game time since the drive began, counted in physics
// steps), so a drive that starts the same goes the same every time: tests
// and the autopilot can rely on where they will be.
#pragma once

#include "platform/core/math.h"
#include "platform/core/script.h"

#include <string>
#include <vector>

// A signal at a stop line. Its object stands on the stop line's middle,
// facing along the road that comes to it; `width` across. It runs green,
// amber, red and round again, `offset` seconds into that cycle when the
// drive starts. `lamps` are its lit faces: red, amber, green.
class TrafficLight : public ll::Script {
  public:
    float green = 10, amber = 3, red = 14;
    float offset = 0;
    float width = 3.5f;
    std::vector<ll::Ref<ll::Object>> lamps;
    std::string place;
    std::string state = "green";  // green, amber, red

    void onStart() override;
    void onFixedUpdate() override;
    // The state `seconds` from now (the autopilot plans with it).
    std::string stateIn(float seconds) const;
    float clock() const { return clock_; }
    static void bind(ll::ClassBuilder<TrafficLight>& b);

  private:
    void show();
    float clock_ = 0;
};

// A person who walks across a zebra crossing and back: from `from` to `to`
// (metres across the zebra, its own x) at `speed`, setting out `first`
// seconds into the drive and again every `every` seconds, each time from
// the side reached last. Before stepping off, a person waits while a car
// stands on the crossing.
class Pedestrian : public ll::Script {
  public:
    float from = -5, to = 5;
    float speed = 1.2f;
    float first = 4, every = 14;
    bool walking = false;
    float x = 0;  // where across the zebra

    void onStart() override;
    void onFixedUpdate() override;
    // Waiting at the kerb and due to set out within `seconds`.
    bool setsOffWithin(float seconds) const { return !walking && next_ - clock_ <= seconds; }
    static void bind(ll::ClassBuilder<Pedestrian>& b);

  private:
    float clock_ = 0, next_ = 0;
    float target_ = 0;
};

// A zebra crossing: `size` [across the road, along it] round its object.
// Its people (Pedestrian children) are on it while they walk.
class ZebraCrossing : public ll::Script {
  public:
    ll::Vec2 size{7, 3};
    std::string place;

    bool occupied() const;
    // Whether someone is on it or about to step onto it within `seconds`.
    bool busyWithin(float seconds) const;
    static void bind(ll::ClassBuilder<ZebraCrossing>& b);
};

// A car of the town's traffic: it drives along `route` (world x, z points)
// at `speed`, keeps `gap` metres behind whatever is ahead of it in its lane
// (the learner's car, or another car of its group),
// stops at `stops` (indexes of route points) while the light there is red or
// amber or the zebra there is busy, and at the end starts again from the
// beginning. It is a kinematic body tagged "GameOver": touching it is a
// major fault.
class TrafficCar : public ll::Script {
  public:
    std::vector<ll::Vec2> route;
    float speed = 6;
    float gap = 6;
    float startAt = 0;  // metres along the route at the start
    std::vector<int> stopPoints;  // route points to stop at if told
    std::vector<ll::Ref<ll::Object>> stopFor;  // per stop point: a TrafficLight or ZebraCrossing
    float along = 0;

    void onStart() override;
    void onFixedUpdate() override;
    static void bind(ll::ClassBuilder<TrafficCar>& b);

  private:
    float length_ = 0;
    float v_ = 0;
    void place();
    ll::Vec2 pointAt(float s, float* heading) const;
};
