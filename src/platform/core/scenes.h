// Scenes: one per screen, loaded by name from assets/scenes/<name>.json.
//
// A load at once replaces the scene at the end of the frame; a background
// load keeps the current scene up for at least one more drawn frame (the
// screen's loading indicator shows) and then switches the same way. Objects
// marked to survive scene loads stay, outside any scene.
#pragma once

#include "platform/core/object.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ll {

class Scene {
  public:
    explicit Scene(std::string name) : name_(std::move(name)) {}
    const std::string& name() const { return name_; }
    const std::vector<std::shared_ptr<Object>>& roots() const { return roots_; }
    Object* addRoot(std::shared_ptr<Object> obj);
    std::shared_ptr<Object> takeRoot(Object* obj);
    void removeDestroyed();
    Object* findPath(std::string_view path) const;
    void clear() {
        noteSceneEdit();
        roots_.clear();
    }

  private:
    std::string name_;
    std::vector<std::shared_ptr<Object>> roots_;
};

enum class LoadMode { AtOnce, Background };

struct SceneLoadRecord {
    std::string name;
    LoadMode mode;
};

class SceneManager {
  public:
    void load(std::string name);
    void loadInBackground(std::string name);
    // Name of the loaded scene.
    const std::string& activeSceneName() const;
    // Keeps the root object that carries `obj` across scene loads.
    void dontDestroyOnLoad(Object& obj);
    // The first object, active in its scene, with this name (surviving
    // objects included).
    Object* find(std::string_view name) const;
    // Every object whose name or path ends with `suffix` ("RateUs/panel").
    std::vector<Object*> findAll(std::string_view suffix) const;
    // An object by its full path, active or not.
    Object* findPath(std::string_view path) const;
    // Every load asked for during the run, in order.
    const std::vector<SceneLoadRecord>& loadHistory() const { return history_; }
    bool loadPending() const { return pending_ != nullptr; }

    Scene* activeScene() const { return active_.get(); }
    Scene& persistent() { return persistent_; }
    const Scene& persistent() const { return persistent_; }

  private:
    friend class Engine;
    std::unique_ptr<Scene> active_;
    Scene persistent_{"DontDestroyOnLoad"};
    std::unique_ptr<SceneLoadRecord> pending_;
    int backgroundFramesLeft_ = 0;
    std::vector<SceneLoadRecord> history_;
};

SceneManager& scenes();

}  // namespace ll
