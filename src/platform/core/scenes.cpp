/*
 * Holds the object trees of a scene and the requests and lookups of the scene manager. A Scene
 * shares ownership of its roots, and each tree is reached through them. The manager keeps an
 * active scene and a persistent one; lookups go through the active scene first. Loading here means
 * recording a request in pending_, where a newer request replaces an older one.
 */
#include "platform/core/scenes.h"

#include "platform/core/log.h"

#include <algorithm>

namespace ll {

// The scene and parent links are reset here, so a root taken from another scene can be added as it
// is.
Object* Scene::addRoot(std::shared_ptr<Object> obj) {
    noteSceneEdit();
    obj->parent_ = nullptr;
    obj->scene_ = this;
    roots_.push_back(obj);
    return obj.get();
}

std::shared_ptr<Object> Scene::takeRoot(Object* obj) {
    for (auto it = roots_.begin(); it != roots_.end(); ++it) {
        if (it->get() == obj) {
            noteSceneEdit();
            // This copy keeps the object alive when erase drops the scene's own reference. An
            // object that is not a root of this scene gives null and changes nothing.
            auto keep = *it;
            roots_.erase(it);
            keep->scene_ = nullptr;
            return keep;
        }
    }
    return nullptr;
}

static void pruneChildren(Object& o);

// Works from the top down: a destroyed root leaves with its whole subtree, and the remaining trees
// are then searched for destroyed children.
void Scene::removeDestroyed() {
    noteSceneEdit();
    std::erase_if(roots_, [](const std::shared_ptr<Object>& o) { return o->destroyed(); });
    for (auto& r : roots_) pruneChildren(*r);
}

static void pruneChildren(Object& o) {
    auto& kids = const_cast<std::vector<std::shared_ptr<Object>>&>(o.children());
    std::erase_if(kids, [](const std::shared_ptr<Object>& c) { return c->destroyed(); });
    for (auto& c : kids) pruneChildren(*c);
}

// Several roots may share a name, so a root that matches the first part but lacks the rest does
// not end the search. "Canvas/StartBtn" tries every root named Canvas until one has StartBtn.
Object* Scene::findPath(std::string_view path) const {
    auto slash = path.find('/');
    auto head = path.substr(0, slash);
    for (auto& r : roots_) {
        if (r->name() != head) continue;
        if (slash == std::string_view::npos) return r.get();
        if (Object* o = r->findPath(path.substr(slash + 1))) return o;
    }
    return nullptr;
}

void SceneManager::load(std::string name) {
    logInfo("Loading scene " + name);
    // The history takes its copy first, because name is moved from in the next statement.
    history_.push_back({name, LoadMode::AtOnce});
    pending_ =
        std::make_unique<SceneLoadRecord>(SceneLoadRecord{std::move(name), LoadMode::AtOnce});
}

void SceneManager::loadInBackground(std::string name) {
    logInfo("Loading scene " + name + " in the background");
    history_.push_back({name, LoadMode::Background});
    pending_ =
        std::make_unique<SceneLoadRecord>(SceneLoadRecord{std::move(name), LoadMode::Background});
    backgroundFramesLeft_ = 1;
}

const std::string& SceneManager::activeSceneName() const {
    // The function returns a reference, so the empty name needs storage that outlives the call.
    static const std::string none;
    return active_ ? active_->name() : none;
}

// Moves the whole tree that contains obj, not just obj. If its root is not in the active scene,
// for instance because it was moved before, takeRoot gives null and nothing happens.
void SceneManager::dontDestroyOnLoad(Object& obj) {
    Object* root = &obj;
    while (root->parent()) root = root->parent();
    if (!active_) return;
    if (auto kept = active_->takeRoot(root)) persistent_.addRoot(kept);
}

Object* SceneManager::find(std::string_view name) const {
    Object* found = nullptr;
    auto search = [&](const Scene& s) {
        for (auto& r : s.roots()) {
            forEachObject(*r, [&](Object& o) {
                // Inactive objects are skipped here, unlike in findAll.
                if (!found && o.name() == name && o.activeInHierarchy()) found = &o;
            });
        }
    };
    if (active_) search(*active_);
    if (!found) search(persistent_);
    return found;
}

static bool endsWithPath(const std::string& path, const std::string& name,
                         std::string_view suffix) {
    if (name == suffix || path == suffix) return true;
    // The match must begin at a path separator. For "Canvas/Menu/StartBtn", "Menu/StartBtn"
    // matches, but "Btn" does not because a "t" precedes it. The strict size test keeps the index
    // from going below zero.
    if (path.size() > suffix.size() &&
        path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0)
        return path[path.size() - suffix.size() - 1] == '/';
    return false;
}

std::vector<Object*> SceneManager::findAll(std::string_view suffix) const {
    std::vector<Object*> out;
    auto search = [&](const Scene& s) {
        for (auto& r : s.roots())
            forEachObject(*r, [&](Object& o) {
                if (endsWithPath(o.path(), o.name(), suffix)) out.push_back(&o);
            });
    };
    if (active_) search(*active_);
    search(persistent_);
    return out;
}

Object* SceneManager::findPath(std::string_view path) const {
    if (active_)
        if (Object* o = active_->findPath(path)) return o;
    return persistent_.findPath(path);
}

}  // namespace ll
