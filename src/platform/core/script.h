// The base of the app's scripts: a component with timed routines and steps
// scheduled by name. See routine.h for how routines run.
#pragma once

#include "platform/core/object.h"
#include "platform/core/reflect.h"
#include "platform/core/routine.h"

#include <string>
#include <string_view>

namespace ll {

class Script : public Component {
  public:
    // Starts a routine under a name; it runs at once up to its first wait.
    void startRoutine(std::string name, Routine routine);
    // Starts a routine registered with the class by name; false if none.
    bool startRoutine(std::string_view name);
    void stopRoutine(std::string_view name);
    void stopAllRoutines();
    bool isRoutineRunning(std::string_view name) const;
    // Calls the operation `op` (registered by name) after `delay` game seconds.
    void schedule(std::string op, double delay);
    // Cancels the steps of this script scheduled under `op` that have not run.
    void cancelScheduled(std::string_view op);
};

template <class T>
ClassBuilder<T>& ClassBuilder<T>::routine(std::string name, Routine (T::*fn)()) {
    std::string n = name;
    info_.ops.push_back(
        OpInfo{std::move(name), ArgKind::None, true, [fn, n](Component& c, const Json&) {
                   auto& self = static_cast<T&>(c);
                   self.startRoutine(n, (self.*fn)());
               }});
    return *this;
}

}  // namespace ll
