// The program itself as a separate process, driven over its stdin and
// stdout as a user of the automation driver would: for what only a real
// process shows (a kill in the middle of a run).
#pragma once

#include "platform/core/json.h"

#include <sys/types.h>

#include <string>
#include <vector>

namespace lltest {

class DriverProcess {
  public:
    // Starts `learner-lane --drive --headless` with these arguments more.
    explicit DriverProcess(const std::vector<std::string>& args);
    ~DriverProcess();  // kills it if it still runs
    DriverProcess(const DriverProcess&) = delete;
    DriverProcess& operator=(const DriverProcess&) = delete;

    // Sends one command and reads its answer; {"ok":false,...} with the
    // reason when the process gave none.
    ll::Json send(const ll::Json& command);
    // SIGKILL, as a crash or the system would end it; waits for it to go.
    void kill9();

  private:
    pid_t pid_ = -1;
    int in_ = -1, out_ = -1;
    std::string buffer_;
};

}  // namespace lltest
