#include "platform/render/gl/window.h"

#include <algorithm>

#include <SDL.h>
#include <SDL_image.h>
#include "platform/render/gl/gl_api.h"

#include <vector>

#ifdef __EMSCRIPTEN__
#include <emscripten/html5.h>
#endif

namespace ll {

bool GlWindow::initVideo(const WindowOptions& options, std::string* error) {
    // Video stays initialised for the process: shutting it down unloads the
    // GL driver, which a later window would have to load again.
    if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        *error = std::string("no display: ") + SDL_GetError();
        return false;
    }
    // Without a display SDL falls back to drawing nowhere; a window must be seen.
    std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    if (!options.offscreen && (driver == "offscreen" || driver == "dummy")) {
        *error = "no display to open a window on (neither DISPLAY nor WAYLAND_DISPLAY is set)";
        return false;
    }
    return true;
}

std::unique_ptr<GlWindow> GlWindow::create(const WindowOptions& options, std::string* error) {
    if (!initVideo(options, error)) return nullptr;
#ifdef __EMSCRIPTEN__
    // WebGL2 is OpenGL ES 3.0.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
#else
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
#endif
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    // Drawn straight into, the window's own buffer needs the depth the 3D pass tests.
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, options.offscreen ? 0 : 24);
    std::unique_ptr<GlWindow> w(new GlWindow);
    w->options_ = options;
    w->keep_ = options.offscreen;
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
    flags |= options.offscreen ? SDL_WINDOW_HIDDEN : SDL_WINDOW_RESIZABLE;
    w->window_ = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED,
                                  SDL_WINDOWPOS_CENTERED, options.width, options.height, flags);
    if (!w->window_) {
        *error = std::string("cannot open a window: ") + SDL_GetError();
        return nullptr;
    }
#ifndef __EMSCRIPTEN__
    // In a browser the page sizes the canvas, and a phone's is narrower.
    if (!options.offscreen) SDL_SetWindowMinimumSize(w->window_, w->minWidth(), w->minHeight());
#endif
    w->context_ = SDL_GL_CreateContext(w->window_);
    if (!w->context_) {
        *error = std::string("no OpenGL 3.3 core context: ") + SDL_GetError();
        return nullptr;
    }
    SDL_GL_MakeCurrent(w->window_, w->context_);
#ifndef __EMSCRIPTEN__
    // The browser shows each animation frame when it ends: no swap interval.
    SDL_GL_SetSwapInterval(options.vsync && !options.offscreen ? 1 : 0);
#endif
    if (options.offscreen) w->resizeTargets(options.width, options.height);
    return w;
}

void GlWindow::keepMinimumSize() {
#ifndef __EMSCRIPTEN__  // in a browser the page's size is the canvas's, however small
    if (options_.offscreen || !window_) return;
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    if (w >= minWidth() && h >= minHeight()) return;
    SDL_SetWindowSize(window_, std::max(w, minWidth()), std::max(h, minHeight()));
#endif
}

void GlWindow::resize(int width, int height) {
    options_.width = width;
    options_.height = height;
    if (options_.offscreen || !window_) return;
#ifndef __EMSCRIPTEN__
    SDL_SetWindowMinimumSize(window_, minWidth(), minHeight());
#endif
    SDL_SetWindowSize(window_, width, height);
}

GlWindow::~GlWindow() {
    if (context_) {
        if (fbo_) glDeleteFramebuffers(1, &fbo_);
        if (color_) glDeleteRenderbuffers(1, &color_);
        if (depth_) glDeleteRenderbuffers(1, &depth_);
        SDL_GL_DeleteContext(context_);
    }
    if (window_) SDL_DestroyWindow(window_);
}

void GlWindow::resizeTargets(int w, int h) {
    fbW_ = w;
    fbH_ = h;
    if (w == fboW_ && h == fboH_ && fbo_) return;
    if (!fbo_) {
        glGenFramebuffers(1, &fbo_);
        glGenRenderbuffers(1, &color_);
        glGenRenderbuffers(1, &depth_);
    }
    glBindRenderbuffer(GL_RENDERBUFFER, color_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, w, h);
    glBindRenderbuffer(GL_RENDERBUFFER, depth_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, w, h);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth_);
    fboW_ = w;
    fboH_ = h;
}

void GlWindow::beginFrame() {
    int w = options_.width, h = options_.height;
#ifdef __EMSCRIPTEN__
    // The canvas's own drawing buffer: SDL takes it as the page's size times
    // the device's pixel ratio, which the graphics quality may have lowered.
    if (!options_.offscreen) emscripten_get_canvas_element_size("#canvas", &w, &h);
#else
    if (!options_.offscreen) SDL_GL_GetDrawableSize(window_, &w, &h);
#endif
    w = w < 1 ? 1 : w;
    h = h < 1 ? 1 : h;
    if (keep_) {
        resizeTargets(w, h);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    } else {
        fbW_ = w;
        fbH_ = h;
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
    framed_ = keep_;
    glViewport(0, 0, fbW_, fbH_);
}

void GlWindow::present() {
    if (framed_) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo_);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        glBlitFramebuffer(0, 0, fbW_, fbH_, 0, 0, fbW_, fbH_, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    }
    SDL_GL_SwapWindow(window_);
    if (framed_) glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
}

void GlWindow::makeCurrent() {
    SDL_GL_MakeCurrent(window_, context_);
}

float GlWindow::pointScale() const {
    int ww = 0, wh = 0;
    SDL_GetWindowSize(window_, &ww, &wh);
    return ww > 0 && fbW_ > 0 ? static_cast<float>(fbW_) / static_cast<float>(ww) : 1.0f;
}

bool GlWindow::saveFrame(const std::string& file, std::string* error) const {
    if (!fbo_ || !framed_) {
        *error = fbo_ ? "the last frame was not kept" : "nothing drawn yet";
        return false;
    }
    std::vector<unsigned char> pixels(static_cast<std::size_t>(fbW_) * fbH_ * 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo_);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, fbW_, fbH_, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, fbW_, fbH_, 32, SDL_PIXELFORMAT_ABGR8888);
    if (!s) {
        *error = SDL_GetError();
        return false;
    }
    const std::size_t row = static_cast<std::size_t>(fbW_) * 4;
    for (int y = 0; y < fbH_; ++y) {
        auto* dst = static_cast<unsigned char*>(s->pixels) + static_cast<std::size_t>(y) * s->pitch;
        const unsigned char* src = pixels.data() + static_cast<std::size_t>(fbH_ - 1 - y) * row;
        for (std::size_t i = 0; i < row; i += 4) {
            dst[i] = src[i];
            dst[i + 1] = src[i + 1];
            dst[i + 2] = src[i + 2];
            dst[i + 3] = 255;  // the frame is opaque; the buffer's alpha is blending residue
        }
    }
    bool ok = IMG_SavePNG(s, file.c_str()) == 0;
    if (!ok) *error = "cannot write " + file + ": " + SDL_GetError();
    SDL_FreeSurface(s);
    return ok;
}

unsigned GlWindow::readPixel(int x, int y) const {
    unsigned char p[4] = {0, 0, 0, 0};
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo_);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, fbH_ - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return (unsigned(p[0]) << 24) | (unsigned(p[1]) << 16) | (unsigned(p[2]) << 8) | 255u;
}

}  // namespace ll
