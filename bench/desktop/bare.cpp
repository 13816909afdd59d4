#include "bare.h"

#include <SDL.h>
#include <epoxy/gl.h>

#include <chrono>
#include <fstream>
#include <string>

namespace llbench {

namespace {

using Clock = std::chrono::steady_clock;

double ms(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

}  // namespace

long peakKb() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

Bare::Bare() {
    // Video stays initialised, as the app's window leaves it: both may share a process.
    if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_Window* w = SDL_CreateWindow("bare", 0, 0, 1280, 720, SDL_WINDOW_OPENGL);
    window_ = w;
    if (!w) return;
    context_ = SDL_GL_CreateContext(w);
    SDL_GL_SetSwapInterval(0);
}

Bare::~Bare() {
    if (context_) SDL_GL_DeleteContext(context_);
    if (window_) SDL_DestroyWindow(static_cast<SDL_Window*>(window_));
}

void Bare::makeCurrent() {
    // On top, as the app's window is in its turn: a covered window presents to nothing.
    SDL_RaiseWindow(static_cast<SDL_Window*>(window_));
    SDL_GL_MakeCurrent(static_cast<SDL_Window*>(window_), context_);
}

FrameSample Bare::frame(bool synced) {
    FrameSample s;
    auto t0 = Clock::now(), t = t0;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
    }
    s.events = ms(t);
    t = Clock::now();
    glClearColor(0.08f, 0.13f, 0.24f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    if (synced) glFinish();
    s.draw = ms(t);
    t = Clock::now();
    SDL_GL_SwapWindow(static_cast<SDL_Window*>(window_));
    glFinish();
    s.present = ms(t);
    s.total = ms(t0);
    return s;
}

}  // namespace llbench
