// Which scene a cache's frames show. The interface's pictures and texts
// leave with the scene that drew them: two frames into a new scene, what it
// has not drawn since its first frame goes.
#pragma once

#include <string>

namespace ll {

class ShownScene {
  public:
    bool shows(const void* scene, const std::string& name) const {
        return scene == scene_ && name == name_;
    }
    // At the end of a frame, `frame` being the cache's count already moved on.
    void frameEnded(long long frame, const void* scene, const std::string& name) {
        if (shows(scene, name)) return;
        scene_ = scene;
        name_ = name;
        firstFrame_ = frame;
    }
    // Whether at `frame` what the scene shown has not drawn leaves.
    bool earlierScenesLeave(long long frame) const { return frame == firstFrame_ + 2; }
    // What was last drawn before this frame belongs to an earlier scene.
    long long firstFrame() const { return firstFrame_; }

  private:
    const void* scene_ = nullptr;  // by its address and name
    std::string name_;
    long long firstFrame_ = 0;
};

}  // namespace ll
