#include "support/driver_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

extern char** environ;

namespace lltest {

DriverProcess::DriverProcess(const std::vector<std::string>& args) {
    int toChild[2], fromChild[2];
    if (pipe2(toChild, O_CLOEXEC) != 0 || pipe2(fromChild, O_CLOEXEC) != 0)
        throw std::runtime_error("no pipes for the driven program");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
    std::vector<std::string> argv = {LL_PROGRAM, "--drive", "--headless"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> cargv;
    for (auto& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    int rc = posix_spawn(&pid_, LL_PROGRAM, &actions, nullptr, cargv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(toChild[0]);
    close(fromChild[1]);
    in_ = toChild[1];
    out_ = fromChild[0];
    if (rc != 0) {
        pid_ = -1;
        throw std::runtime_error("cannot start " + std::string(LL_PROGRAM));
    }
}

DriverProcess::~DriverProcess() {
    if (in_ >= 0) close(in_);
    if (out_ >= 0) close(out_);
    if (pid_ > 0) kill9();
}

void DriverProcess::kill9() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

ll::Json DriverProcess::send(const ll::Json& command) {
    auto failed = [](const std::string& why) { return ll::Json{{"ok", false}, {"error", why}}; };
    std::string line = command.dump() + "\n";
    for (std::size_t done = 0; done < line.size();) {
        ssize_t n = write(in_, line.data() + done, line.size() - done);
        if (n <= 0) return failed("the program no longer reads its commands");
        done += static_cast<std::size_t>(n);
    }
    for (;;) {
        if (auto nl = buffer_.find('\n'); nl != std::string::npos) {
            std::string answer = buffer_.substr(0, nl);
            buffer_.erase(0, nl + 1);
            auto j = ll::parseJson(answer, nullptr, false);
            return j ? *j : failed("not JSON: " + answer);
        }
        pollfd p{out_, POLLIN, 0};
        if (poll(&p, 1, 120000) <= 0) return failed("no answer within two minutes");
        char chunk[4096];
        ssize_t n = read(out_, chunk, sizeof chunk);
        if (n <= 0) return failed("the program ended");
        buffer_.append(chunk, static_cast<std::size_t>(n));
    }
}

}  // namespace lltest
