#include "players/headless/headless.h"

#include "platform/core/log.h"

#include <iostream>
#include <string>

namespace ll {

namespace {

enum class LineRead { Line, TooLong, End };

// One line of at most `max` bytes; the rest of a longer one is read to its
// newline and dropped, so a line without end costs no memory.
LineRead readLine(std::istream& in, std::string& line, std::size_t max) {
    line.clear();
    bool any = false, tooLong = false;
    std::streambuf* buf = in.rdbuf();
    for (int c = buf->sbumpc();; c = buf->sbumpc()) {
        if (c == std::char_traits<char>::eof()) {
            in.setstate(std::ios::eofbit);
            return !any ? LineRead::End : tooLong ? LineRead::TooLong : LineRead::Line;
        }
        any = true;
        if (c == '\n') return tooLong ? LineRead::TooLong : LineRead::Line;
        if (tooLong) continue;
        if (line.size() == max) {
            tooLong = true;
            std::string().swap(line);
            continue;
        }
        line.push_back(static_cast<char>(c));
    }
}

}  // namespace

void runDriverLoop(Driver& driver, Engine& engine, std::istream& in, std::ostream& out) {
    std::string line;
    while (!driver.finished()) {
        LineRead r = readLine(in, line, Driver::kMaxLineBytes);
        if (r == LineRead::End) break;
        if (r == LineRead::TooLong) {
            out << dumpJson(Driver::lineTooLong()) << std::endl;
            continue;
        }
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        out << driver.answerLine(line) << std::endl;
        if (engine.app().quitRequested()) break;
    }
}

int runHeadless(const PlayerOptions& options, char** envp) {
    // The driver's stdout is its protocol: it echoes errors only, settings
    // problems among them.
    log().setEcho(true, options.drive ? LogLevel::Error : LogLevel::Info);
    auto setup = preparePlayer(options, envp);
    auto engine = makeEngine(std::move(setup.engine), options.scene);
    if (!engine) {
        std::cerr << "learner-lane: the first scene cannot be loaded; see the messages above\n";
        return 1;
    }
    if (options.drive) {
        Driver driver(*engine);
        runDriverLoop(driver, *engine, std::cin, std::cout);
        return 0;
    }
    for (long long f = 0;
         (options.frames < 0 || f < options.frames) && !engine->app().quitRequested(); ++f)
        engine->frame(kHeadlessFrameTime);
    return 0;
}

}  // namespace ll
