// The examiner's sheet of the last drive: the faults it marked (each with
// its weight and where it happened), the path the car took, how long the
// drive took, and how it ended. It outlives the level's scene, so the
// level-completed and level-failed screens can show it; the next level's
// start clears it.
//
// A minor fault costs points (kMinorPoints each, from kFullPoints); a major
// one fails the level. The first major fault, or running out of time when
// there is none, is what the failed screen names.
#pragma once

#include "platform/core/math.h"

#include <string>
#include <vector>

struct ExamFault {
    std::string kind;   // string key: "fault.redLight"
    bool major = false;
    std::string place;  // string key of where: "place.junction"
    ll::Vec2 at;        // world x, z
    float time = 0;     // seconds into the drive
    int points = 0;     // lost for it (minor faults)
};

struct ExamPathPoint {
    ll::Vec2 at;  // world x, z of the car's centre
    bool reverse = false;
};

// Where the track's picture (seen from above) puts a point of the world.
struct TrackMapFrame {
    std::string sprite;  // the picture, "ui/tracks/track3"; empty: none
    ll::Vec2 size{640, 400};
    ll::Vec2 origin;     // world coordinates at the picture's low corner
    ll::Vec2 offset;     // pixels of margin
    float scale = 1;     // pixels per metre
    bool turned = false; // +z runs to the right
    // A world point (x, z) as a share of the picture, 0,0 top-left.
    ll::Vec2 share(ll::Vec2 world) const;
};

struct ExamRecord {
    static constexpr int kFullPoints = 100;
    static constexpr int kMinorPoints = 10;

    int track = -1;
    std::string title;  // the track's name, for the screens
    std::vector<std::string> criteria;
    std::vector<ExamFault> faults;
    std::vector<ExamPathPoint> path;
    TrackMapFrame map;
    float seconds = 0;  // of driving
    bool finished = false;
    bool completed = false;

    void start(int trackNumber);
    bool judges(const std::string& criterion) const;
    int pointsLost() const;
    int score() const { return kFullPoints - pointsLost() > 0 ? kFullPoints - pointsLost() : 0; }
    const ExamFault* firstMajor() const;
    // Adds a fault; a second major fault after the first is kept but changes nothing.
    const ExamFault& add(ExamFault f);
    // The drive is over: completed, or failed (with "fault.timeUp" as the
    // cause when nothing else failed it).
    void finish(bool completed, float seconds);
};

ExamRecord& examRecord();
