// The desktop's address handler: xdg-open started as a process of its own.
#include "platform/app/app.h"

#include "platform/core/log.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <cstring>

extern char** environ;

namespace ll {

SystemUrlOpener::SystemUrlOpener(std::string program) : program_(std::move(program)) {}

SystemUrlOpener::~SystemUrlOpener() {
    // Handlers still running are left to themselves; the system reaps them
    // once this process is gone.
    poll();
}

bool SystemUrlOpener::open(const std::string& url) {
    poll();
    pid_t pid = 0;
    std::string prog = program_;
    std::string arg = url;
    char* argv[] = {prog.data(), arg.data(), nullptr};
    // Detached from this app: its own session (a Ctrl-C here does not reach
    // the browser), stdin from /dev/null, stdout to stderr (the driver's stdout
    // is its protocol), none of the app's other files.
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&files, 2, 1);
    posix_spawn_file_actions_addclosefrom_np(&files, 3);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK);
    int rc = posix_spawnp(&pid, program_.c_str(), &files, &attr, argv, environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&files);
    if (rc != 0) {
        logError("Cannot start " + program_ + " to open an address: " + std::strerror(rc));
        return false;
    }
    children_.push_back(pid);
    return true;
}

void SystemUrlOpener::poll() {
    for (auto it = children_.begin(); it != children_.end();) {
        int status = 0;
        pid_t done = waitpid(*it, &status, WNOHANG);
        if (done == 0) {
            ++it;
            continue;
        }
        if (done == *it && !(WIFEXITED(status) && WEXITSTATUS(status) == 0))
            logInfo("No application handled the opened address (" + program_ + " " +
                    (WIFEXITED(status) ? "ended with status " + std::to_string(WEXITSTATUS(status))
                                       : std::string("was stopped by a signal")) +
                    ")");
        it = children_.erase(it);
    }
}

}  // namespace ll
