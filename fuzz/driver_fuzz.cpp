// Driver lines against the running app (headless, the real scenes): every
// line gets one answer, valid UTF-8 JSON with "ok". A few frames run per
// input so that commands that step stay quick; the app is made anew when a
// line quits it.
#include "platform/core/json.h"
#include "platform/core/utf8.h"
#include "players/common/driver.h"
#include "players/common/player.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace {

struct Session {
    std::string dir;
    std::unique_ptr<ll::Engine> engine;
    std::unique_ptr<ll::Driver> driver;
    long long frameBudget = 0;

    Session() {
        dir = (std::filesystem::temp_directory_path() /
               ("learner-lane-fuzz-" + std::to_string(::getpid())))
                  .string();
        start();
    }
    void start() {
        driver.reset();
        engine.reset();
        ll::EngineOptions o;
        o.dataDir = dir;
        o.prefsFile = ":memory:";
        engine = ll::makeEngine(std::move(o));
        if (!engine) __builtin_trap();
        driver = std::make_unique<ll::Driver>(*engine);
        driver->runFrame = [this](double dt) {
            if (frameBudget-- > 0) engine->frame(dt);
        };
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Session session;
    session.frameBudget = 20;
    std::string input(reinterpret_cast<const char*>(data), size);
    std::size_t at = 0;
    while (at <= input.size()) {
        std::size_t end = input.find('\n', at);
        if (end == std::string::npos) end = input.size();
        std::string line = input.substr(at, end - at);
        at = end + 1;
        if (line.empty()) continue;
        std::string answer = session.driver->answerLine(line);
        auto parsed = ll::parseJson(answer, nullptr, false);
        if (!ll::isValidUtf8(answer) || !parsed || !parsed->is_object() || !parsed->contains("ok"))
            __builtin_trap();
        if (session.driver->finished() || session.engine->app().quitRequested()) session.start();
    }
    return 0;
}
