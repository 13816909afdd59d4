// Timed routines: C++20 coroutines owned by a component.
//
//     ll::Routine LogoScript::LoadLaunchScene() {
//         co_await ll::wait(5.0);          // seconds of game time
//         ll::scenes().load("HomeScene");
//     }
//     ...
//     startRoutine("LoadLaunchScene", LoadLaunchScene());
//
// A routine runs at once up to its first co_await, then continues in the
// routine phase of later frames (after all per-frame hooks). Waits count game
// time, so they stand still while the time scale is 0; a wait starts counting
// at the end of the frame that started it. A routine ends with its object:
// when the object is removed or hidden, the coroutine is destroyed without
// being resumed, so it never touches a script that is gone.
#pragma once

#include <coroutine>
#include <functional>
#include <string>
#include <utility>

namespace ll {

class Routine {
  public:
    struct promise_type {
        enum class Kind { None, Seconds, Frame, Until };
        Kind kind = Kind::None;
        double seconds = 0;   // for Seconds: how long
        double target = 0;    // filled by the scheduler
        long long frame = 0;  // frame the wait began
        bool armed = false;   // the scheduler has seen this wait
        std::function<bool()> until;

        Routine get_return_object() {
            return Routine(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception();
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    explicit Routine(Handle h) : h_(h) {}
    Routine(Routine&& o) noexcept : h_(std::exchange(o.h_, {})) {}
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) {
            if (h_) h_.destroy();
            h_ = std::exchange(o.h_, {});
        }
        return *this;
    }
    ~Routine() {
        if (h_) h_.destroy();
    }
    Handle release() { return std::exchange(h_, {}); }

  private:
    Handle h_{};
};

struct WaitSeconds {
    double seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) noexcept {
        auto& p = h.promise();
        p.kind = Routine::promise_type::Kind::Seconds;
        p.seconds = seconds;
        p.armed = false;
    }
    void await_resume() const noexcept {}
};

struct WaitFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) noexcept {
        h.promise().kind = Routine::promise_type::Kind::Frame;
        h.promise().armed = false;
    }
    void await_resume() const noexcept {}
};

struct WaitUntil {
    std::function<bool()> ready;
    bool await_ready() const { return false; }
    void await_suspend(Routine::Handle h) {
        h.promise().kind = Routine::promise_type::Kind::Until;
        h.promise().until = std::move(ready);
        h.promise().armed = false;
    }
    void await_resume() const noexcept {}
};

// Seconds of game time.
inline WaitSeconds wait(double seconds) {
    return {seconds};
}
inline WaitFrame nextFrame() {
    return {};
}
// Checked once per frame in the routine phase.
// g++ 12 destroys a lambda temporary written inside a co_await expression
// twice; name the lambda first when it owns what it captures:
//     auto ready = [req] { return req->done(); };
//     co_await ll::waitUntil(ready);
inline WaitUntil waitUntil(std::function<bool()> ready) {
    return {std::move(ready)};
}

}  // namespace ll
