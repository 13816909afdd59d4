// The automation driver: one JSON command in, one JSON answer out.
// Commands (see the README for the full list): step, wait, scene, find, get,
// field, setField, call, click, press, release, key, setValue, place, prefs,
// setPref, log, opened, ads, screenshot, quit. Answers are {"ok":true,...} or
// {"ok":false,"error":"..."}.
//
// setValue also holds the steering wheel of the driving controls (-1 to 1)
// where it puts it; get answers a car's gear, speedKmh and steerAngle.
//
// click and key run the frames they need (press in one frame, release in the
// next), so the answer and what follows see their effect.
#pragma once

#include "platform/app/engine.h"
#include "platform/core/json.h"

#include <functional>
#include <string>

namespace ll {

class Driver {
  public:
    explicit Driver(Engine& engine, double frameTime = 1.0 / 60.0);

    Json handle(const Json& command);
    Json handleLine(const std::string& line);  // parses, then handle()
    bool finished() const { return finished_; }

    // Players that draw set these.
    std::function<bool(const std::string& file, std::string* error)> screenshot;
    std::function<void(double dt)> runFrame;  // defaults to engine.frame(dt)

  private:
    void step(long long frames);
    Object* resolve(const Json& cmd, std::string* error);
    Json describe(Object& o);
    Component* findScript(const std::string& type);
    Json ads(const Json& cmd);
    Engine& engine_;
    double frameTime_;
    bool finished_ = false;
};

}  // namespace ll
