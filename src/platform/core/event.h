// A list of listeners called in the order they were added. Controls expose
// their events this way; the scene loader adds the operations a layout binds.
#pragma once

#include <functional>
#include <vector>

namespace ll {

template <class... Args>
class Event {
  public:
    using Listener = std::function<void(Args...)>;
    void add(Listener l) { listeners_.push_back(std::move(l)); }
    void clear() { listeners_.clear(); }
    std::size_t size() const { return listeners_.size(); }
    void invoke(Args... args) const {
        // A listener may add listeners or load a scene; work on a copy.
        auto copy = listeners_;
        for (auto& l : copy) l(args...);
    }

  private:
    std::vector<Listener> listeners_;
};

}  // namespace ll
