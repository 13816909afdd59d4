#include "render/render_app.h"

#include "platform/core/log.h"

#include <SDL.h>
#include <epoxy/gl.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <set>

extern char** environ;

namespace lltest {

namespace {

bool gDisplay = false;

// Starts Xvfb when the program has no display, and stops it at the end.
class XvfbEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        // No session bus: libdbus would otherwise fork dbus-launch from inside
        // SDL, and a sanitizer's child can hang there holding its allocator lock.
        setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 0);
        if (const char* d = std::getenv("DISPLAY"); d && *d) {
            gDisplay = true;
            return;
        }
        int fds[2];
        if (pipe(fds) != 0) return;
        std::string fd = std::to_string(fds[1]);
        const char* argv[] = {"Xvfb",        "-displayfd", fd.c_str(), "-screen",  "0",
                              "1280x720x24", "-nolisten",  "tcp",      "-noreset", nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        int rc = posix_spawnp(&pid_, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        if (rc != 0) {
            pid_ = 0;
            close(fds[0]);
            return;
        }
        // Xvfb writes its display number once it accepts clients.
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        while (poll(&p, 1, 15000) > 0) {
            char buf[16];
            ssize_t n = read(fds[0], buf, sizeof buf);
            if (n <= 0) break;
            number.append(buf, static_cast<std::size_t>(n));
            if (number.find('\n') != std::string::npos) break;
        }
        close(fds[0]);
        while (!number.empty() && (number.back() == '\n' || number.back() == ' '))
            number.pop_back();
        if (number.empty()) return;
        setenv("DISPLAY", (":" + number).c_str(), 1);
        gDisplay = true;
    }
    void TearDown() override {
        if (!pid_) return;
        // Xvfb has been seen to ignore SIGTERM now and then on a loaded machine;
        // a test program must not hang at its end for that, so it gets 5 s.
        kill(pid_, SIGTERM);
        int status = 0;
        for (int i = 0; i < 100; ++i) {
            if (waitpid(pid_, &status, WNOHANG) == pid_) return;
            usleep(50 * 1000);
        }
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
    }

  private:
    pid_t pid_ = 0;
};

[[maybe_unused]] auto* const gEnv = ::testing::AddGlobalTestEnvironment(new XvfbEnvironment);

}  // namespace

bool displayReady() {
    return gDisplay;
}

ll::Color hex(const char* rrggbb) {
    return *ll::parseHexColor(rrggbb);
}

ll::Color Frame::at(int x, int y) const {
    x = std::clamp(x, 0, width - 1);
    y = std::clamp(y, 0, height - 1);
    const unsigned char* p = rgba.data() + (static_cast<std::size_t>(y) * width + x) * 4;
    return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, 1};
}

float Frame::share(ll::Rect r, ll::Color c, float tolerance) const {
    int x0 = std::max(0, static_cast<int>(r.x)), y0 = std::max(0, static_cast<int>(r.y));
    int x1 = std::min(width, static_cast<int>(r.x + r.w)),
        y1 = std::min(height, static_cast<int>(r.y + r.h));
    int hits = 0, total = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            ll::Color p = at(x, y);
            ++total;
            if (std::fabs(p.r - c.r) <= tolerance && std::fabs(p.g - c.g) <= tolerance &&
                std::fabs(p.b - c.b) <= tolerance)
                ++hits;
        }
    return total ? static_cast<float>(hits) / static_cast<float>(total) : 0.0f;
}

int Frame::distinctColours() const {
    std::set<unsigned> seen;
    for (std::size_t i = 0; i < rgba.size(); i += 4)
        seen.insert((unsigned(rgba[i]) >> 3) << 10 | (unsigned(rgba[i + 1]) >> 3) << 5 |
                    (unsigned(rgba[i + 2]) >> 3));
    return static_cast<int>(seen.size());
}

RenderApp::RenderApp(RenderOptions options) {
    ll::log().clear();
    ll::EngineOptions eo;
    eo.dataDir = temp_.path();
    eo.prefsFile = ":memory:";
    for (auto& problem : eo.settings.apply(options.settings))
        ADD_FAILURE() << "settings: " << problem;
    ll::DesktopOptions dopt;
    dopt.window.offscreen = true;
    dopt.window.width = options.width;
    dopt.window.height = options.height;
    dopt.firstScene = options.scene;
    dopt.programStore = options.programStore;
    std::string error;
    player = ll::DesktopPlayer::create(dopt, std::move(eo), &error);
    if (!player) throw std::runtime_error("no desktop player: " + error);
    if (options.frameTime > 0) {
        driver = std::make_unique<ll::Driver>(player->engine(), options.frameTime);
        player->measureIntervals(true);
    } else {
        driver = std::make_unique<ll::Driver>(player->engine());
    }
    player->attach(*driver);
    // The pictures these tests check are the full picture's: High unless a
    // test asks for another quality.
    if (!options.prefs.contains(ll::GraphicsQuality::kPrefKey))
        options.prefs[ll::GraphicsQuality::kPrefKey] = static_cast<int>(ll::QualitySetting::High);
    for (auto& [k, v] : options.prefs.items()) player->engine().prefs().setInt(k, v.get<int>());
    player->engine().graphics().usePrefs(&player->engine().prefs());
}

RenderApp::~RenderApp() {
    driver.reset();
    player.reset();
}

ll::Json RenderApp::cmd(const ll::Json& command) {
    ll::Json answer = driver->handle(command);
    EXPECT_TRUE(answer.value("ok", false)) << command.dump() << " -> " << answer.dump();
    return answer;
}

void RenderApp::goHome() {
    player->setDrawing(false);
    cmd({{"cmd", "wait"}, {"seconds", 5.0}});
    player->setDrawing(true);
    step(2);
    EXPECT_EQ(scene(), "HomeScene");
}

bool RenderApp::active(const std::string& path) {
    return cmd({{"cmd", "get"}, {"path", path}})["active"].get<bool>();
}

std::string RenderApp::scene() {
    return cmd({{"cmd", "scene"}})["scene"].get<std::string>();
}

int RenderApp::pref(const std::string& key, int fallback) {
    auto p = cmd({{"cmd", "prefs"}})["prefs"];
    return p.contains(key) ? p[key].get<int>() : fallback;
}

ll::Rect RenderApp::rectOf(const std::string& path) {
    auto r = cmd({{"cmd", "get"}, {"path", path}})["rect"];
    return {r[0].get<float>(), r[1].get<float>(), r[2].get<float>(), r[3].get<float>()};
}

ll::Rect RenderApp::pixelsOf(const std::string& path) {
    ll::Rect r = rectOf(path);
    auto box = ll::Letterbox::fit(player->window().width(), player->window().height());
    ll::Vec2 a = box.toPixels({r.x, r.y});
    return {a.x, a.y, r.w * box.scale, r.h * box.scale};
}

ll::Vec2 RenderApp::windowCentre(const std::string& path) {
    return player->toWindow(rectOf(path).center());
}

void RenderApp::mouseMove(ll::Vec2 p) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = static_cast<int>(std::lround(p.x));
    e.motion.y = static_cast<int>(std::lround(p.y));
    SDL_PushEvent(&e);
    step(1);
}

void RenderApp::mouseWheel(ll::Vec2 p, float notches) {
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    e.wheel.y = static_cast<Sint32>(notches);
    e.wheel.preciseY = notches;
    e.wheel.mouseX = static_cast<int>(std::lround(p.x));
    e.wheel.mouseY = static_cast<int>(std::lround(p.y));
    SDL_PushEvent(&e);
    step(1);
}

void RenderApp::mouseClick(ll::Vec2 p) {
    for (Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
        SDL_Event e{};
        e.type = type;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.button.x = static_cast<int>(std::lround(p.x));
        e.button.y = static_cast<int>(std::lround(p.y));
        SDL_PushEvent(&e);
        step(1);
    }
}

void RenderApp::key(int sdlKeycode) {
    for (Uint32 type : {SDL_KEYDOWN, SDL_KEYUP}) {
        SDL_Event e{};
        e.type = type;
        e.key.keysym.sym = sdlKeycode;
        e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        SDL_PushEvent(&e);
        step(1);
    }
}

Frame RenderApp::shot(const std::string& name) {
    std::filesystem::create_directories(LL_SHOT_DIR);
    std::string file = std::string(LL_SHOT_DIR) + "/" + name + ".png";
    std::string error;
    EXPECT_TRUE(player->screenshot(file, &error)) << error;
    Frame f;
    f.width = player->window().width();
    f.height = player->window().height();
    std::vector<unsigned char> up(static_cast<std::size_t>(f.width) * f.height * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, f.width, f.height, GL_RGBA, GL_UNSIGNED_BYTE, up.data());
    f.rgba.resize(up.size());
    const std::size_t row = static_cast<std::size_t>(f.width) * 4;
    for (int y = 0; y < f.height; ++y)
        std::copy_n(up.data() + static_cast<std::size_t>(f.height - 1 - y) * row, row,
                    f.rgba.data() + static_cast<std::size_t>(y) * row);
    return f;
}

}  // namespace lltest
