// The automation driver: one JSON command in, one JSON answer out.
// Commands (see the README for the full list): step, wait, scene, find, get,
// field, setField, call, click, press, release, pointerDown, pointerMove,
// pointerUp, key, setValue, place, prefs, setPref, log, opened, ads,
// screenshot, quit. Answers are {"ok":true,...} or {"ok":false,"error":"..."}.
//
// click, press and release are the mouse (pointer 0) at an object's centre;
// pointerDown / pointerMove / pointerUp move any pointer (fingers 1 and up)
// to a point or an object, so tests hold the gas with one thumb and turn the
// wheel with another.
//
// setValue also holds the steering wheel of the driving controls (-1 to 1)
// where it puts it; get answers a car's gear, speedKmh and steerAngle.
//
// click and key run the frames they need (press in one frame, release in the
// next), so the answer and what follows see their effect. A script that stops
// on an error during those frames turns the answer into {"ok":false} with its
// message. Answers are always valid UTF-8 (invalid bytes become U+FFFD).
#pragma once

#include "platform/app/engine.h"
#include "platform/core/json.h"

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>

namespace ll {

class Driver {
  public:
    explicit Driver(Engine& engine, double frameTime = 1.0 / 60.0);

    // The most frames one command runs: an hour of frames.
    static constexpr long long kMaxFrames = 216000;
    // The longest command line read; a longer one is answered with an error
    // (and its bytes are dropped as they arrive, never kept).
    static constexpr std::size_t kMaxLineBytes = 1u << 20;
    static Json lineTooLong();

    Json handle(const Json& command);                 // never throws
    Json handleLine(const std::string& line);         // parses, then handle()
    std::string answerLine(const std::string& line);  // the answer's JSON text
    bool finished() const { return finished_; }

    // Players that draw set these.
    std::function<bool(const std::string& file, std::string* error)> screenshot;
    std::function<void(double dt)> runFrame;  // defaults to engine.frame(dt)
    // Players with a window resize it for the "screen" command and keep the
    // insets clear (window points); without one the driver lays each frame
    // out for the screen given.
    std::function<void(int width, int height, const float insets[4])> resize;

  private:
    struct Screen {
        int width, height;
        float insets[4];  // left, top, right, bottom
    };
    std::optional<Screen> screen_;  // set by "screen" on a player without a window
    Json run(const Json& command);
    // Runs frames; the first error a script stopped on, or empty.
    std::string step(long long frames);
    Object* resolve(const Json& cmd, std::string* error);
    // "at" [x, y], or "path" (its centre), moved by "offset" [dx, dy]; false
    // with *error for a bad one. *at keeps its value when neither is given.
    bool pointerTarget(const Json& cmd, Vec2* at, std::string* error);
    Json describe(Object& o);
    Component* findScript(const std::string& type);
    Json ads(const Json& cmd);
    static constexpr long long kMaxPointer = TouchIds::kMaxTouches;
    static constexpr double kMaxCoordinate = 100000;
    Engine& engine_;
    double frameTime_;
    std::set<int> held_;             // pointers the driver holds down
    std::map<int, Vec2> pointerAt_;  // where the driver last put each pointer
    bool finished_ = false;
};

}  // namespace ll
