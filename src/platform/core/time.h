// Game time. The global time scale (0 or 1 in this app) multiplies each
// frame's real time into game time; physics steps, routine waits and
// scheduled steps all count game time, so all of them stand still at scale 0.
// A scale change takes effect from the next frame.
#pragma once

namespace ll {

class Time {
  public:
    static constexpr double kFixedDeltaTime = 0.02;

    double time() const { return time_; }  // game clock, seconds
    double deltaTime() const { return deltaTime_; }
    double unscaledDeltaTime() const { return unscaledDeltaTime_; }
    double realtimeSinceStartup() const { return realtime_; }
    float timeScale() const { return timeScale_; }
    void setTimeScale(float scale) { timeScale_ = scale < 0 ? 0 : scale; }
    long long frameCount() const { return frameCount_; }

    // Called by the engine at the start of a frame.
    void beginFrame(double realDt) {
        unscaledDeltaTime_ = realDt;
        deltaTime_ = realDt * timeScale_;
        time_ += deltaTime_;
        realtime_ += realDt;
        ++frameCount_;
    }
    // A frame while the app is in the background: no game time passes.
    void beginPausedFrame(double realDt) {
        unscaledDeltaTime_ = realDt;
        deltaTime_ = 0;
        realtime_ += realDt;
        ++frameCount_;
    }

  private:
    double time_ = 0, deltaTime_ = 0, unscaledDeltaTime_ = 0, realtime_ = 0;
    float timeScale_ = 1;
    long long frameCount_ = 0;
};

Time& time();

}  // namespace ll
