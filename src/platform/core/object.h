// Objects and components.
//
// A scene is a tree of objects. An object has a name, a tag, its own active
// flag (it is active in the scene when it and all its parents are), a 3D
// transform, for user-interface objects a layout rect, ordered children and
// components. Scripts and widgets are components.
//
// Lifetimes cross frames through Ref<T>: a weak handle that reads as null
// once its object or component is gone, never as a dangling pointer. Raw
// pointers handed out by Object are valid until the end of the current frame
// (removal is deferred to the end of the frame).
#pragma once

#include "platform/core/math.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ll {

class Object;
class Component;
struct ClassInfo;

template <class T>
class Ref {
  public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(const std::shared_ptr<T>& p) : p_(p) {}
    template <class U>
    Ref(const Ref<U>& other) : p_(other.weak()) {}

    T* get() const { return p_.lock().get(); }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return !p_.expired(); }
    bool expired() const { return p_.expired(); }
    const std::weak_ptr<T>& weak() const { return p_; }
    void reset() { p_.reset(); }
    friend bool operator==(const Ref& a, const Ref& b) { return a.get() == b.get(); }

  private:
    std::weak_ptr<T> p_;
};

// Whether the interface is laid out in portrait this frame (set by the
// player from the screen's shape before the frame; see ui/widgets.h's
// UiFrame). Objects with a portrait rect use it then.
bool portraitLayout();
void setPortraitLayout(bool on);
// Runs `place(false)` in the landscape layout and then `place(true)` in the
// portrait one, so that what a script lays out at run time (cards in a
// list, rows of a review) holds whichever way the screen is turned later.
// `place` writes to Object::rectFor(portrait) and reads rect(), which gives
// that layout's rects (a template's, a parent's).
void inEachLayout(const std::function<void(bool portrait)>& place);

// A layout rect in the coordinates of the parent's rect, origin top-left and
// y growing downwards. Anchors and pivot are fractions of the parent's size.
struct RectTransform {
    Vec2 anchorMin{0.5f, 0.5f};
    Vec2 anchorMax{0.5f, 0.5f};
    Vec2 pivot{0.5f, 0.5f};
    Vec2 anchoredPosition{};
    Vec2 sizeDelta{100, 100};
};

struct Rect {
    float x = 0, y = 0, w = 0, h = 0;
    bool contains(Vec2 p) const { return p.x >= x && p.x < x + w && p.y >= y && p.y < y + h; }
    Vec2 center() const { return {x + w / 2, y + h / 2}; }
};

struct Transform {
    Vec3 position{};
    Vec3 rotation{};  // Euler angles in degrees
    Vec3 scale{1, 1, 1};
};

class Component {
  public:
    virtual ~Component() = default;
    Component() = default;
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;

    Object& object() const { return *object_; }
    const ClassInfo& classInfo() const { return *info_; }
    std::string_view typeName() const;

    bool enabled() const { return enabled_; }
    void setEnabled(bool on);
    // Enabled and on an object that is active in the scene.
    bool isActiveAndEnabled() const;
    // The started hook has run.
    bool started() const { return started_; }

    // Lifecycle hooks. Created: once, when the object is first active in its
    // scene, before any started hook of that batch. Started: once, before the
    // first frame the component takes part in. Enabled/disabled: when the
    // component starts or stops taking part (its own flag or the object's).
    virtual void onCreate() {}
    virtual void onStart() {}
    virtual void onEnable() {}
    virtual void onDisable() {}
    // Frame hooks, called only while active and enabled: every physics step,
    // every frame, and after the frame's routines (cameras).
    virtual void onFixedUpdate() {}
    virtual void onUpdate() {}
    virtual void onLateUpdate() {}
    // Contacts reported by the physics step.
    virtual void onTriggerEnter(Object& /*other*/) {}
    virtual void onTriggerStay(Object& /*other*/) {}
    virtual void onTriggerExit(Object& /*other*/) {}
    virtual void onCollisionEnter(Object& /*other*/) {}

    Ref<Component> ref() const { return Ref<Component>(self_.lock()); }
    // A handle to this component as its own class, for static references.
    template <class T>
    Ref<T> selfRef() const {
        return Ref<T>(std::static_pointer_cast<T>(self_.lock()));
    }

  private:
    friend class Object;
    friend class Engine;
    friend struct ClassInfo;
    Object* object_ = nullptr;
    const ClassInfo* info_ = nullptr;
    std::weak_ptr<Component> self_;
    bool enabled_ = true;
    bool created_ = false;
    bool started_ = false;
    bool live_ = false;  // onEnable seen without a matching onDisable
};

class Scene;

// Counts every change of what takes part in a scene: an object made active
// or inactive, destroyed, added or moved; a component added, enabled or
// disabled. The engine's lifecycle hooks need running only after one.
std::uint64_t sceneEdits();
void noteSceneEdit();

class Object : public std::enable_shared_from_this<Object> {
  public:
    explicit Object(std::string name = "Object");
    ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    const std::string& name() const { return name_; }
    void setName(std::string name) { name_ = std::move(name); }
    const std::string& tag() const { return tag_; }
    void setTag(std::string tag) { tag_ = std::move(tag); }

    bool activeSelf() const { return active_; }
    bool activeInHierarchy() const;
    void setActive(bool on);

    Object* parent() const { return parent_; }
    std::size_t childCount() const { return children_.size(); }
    Object* child(std::size_t index) const;
    Object* findChild(std::string_view name) const;  // direct children only
    // Finds a descendant by a relative path such as "panel/Label".
    Object* findPath(std::string_view path) const;
    const std::vector<std::shared_ptr<Object>>& children() const { return children_; }
    std::shared_ptr<Object> addChild(std::shared_ptr<Object> child);
    std::shared_ptr<Object> addChild(std::string name);
    // Names from the scene root, joined by '/'.
    std::string path() const;
    Scene* scene() const;

    Transform& transform() { return transform_; }
    const Transform& transform() const { return transform_; }
    bool hasRect() const { return hasRect_; }
    // The rect in use: the portrait one while the interface is laid out in
    // portrait (portraitLayout()) and the object has one, else its own.
    RectTransform& rect() {
        hasRect_ = true;
        return portrait_ && portraitLayout() ? *portrait_ : rect_;
    }
    const RectTransform& rect() const { return portrait_ && portraitLayout() ? *portrait_ : rect_; }
    // The portrait layout's rect, made from the object's own the first time.
    RectTransform& portraitRect();
    bool hasPortraitRect() const { return portrait_ != nullptr; }
    const RectTransform& landscapeRect() const { return rect_; }
    RectTransform& rectFor(bool portrait) {
        hasRect_ = true;
        return portrait ? portraitRect() : rect_;
    }
    // The layouts the object is drawn in and takes presses in.
    enum class ShownIn { Both, Portrait, Landscape };
    ShownIn shownIn() const { return shownIn_; }
    void setShownIn(ShownIn s) { shownIn_ = s; }
    bool shownInLayout() const {
        return shownIn_ == ShownIn::Both || (shownIn_ == ShownIn::Portrait) == portraitLayout();
    }

    const std::vector<std::shared_ptr<Component>>& components() const { return components_; }
    Component* addComponent(std::shared_ptr<Component> c);
    template <class T>
    T* getComponent() const {
        for (auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get())) return t;
        return nullptr;
    }
    template <class T>
    T* getComponentInParent() const {
        for (const Object* o = this; o; o = o->parent_)
            if (auto* t = o->getComponent<T>()) return t;
        return nullptr;
    }
    Component* getComponentByType(std::string_view typeName) const;

    // Marks the object for removal at the end of the frame.
    void destroy();
    bool destroyed() const { return destroyed_; }

    Ref<Object> ref() { return Ref<Object>(shared_from_this()); }

  private:
    friend class Scene;
    friend class Engine;
    std::string name_;
    std::string tag_ = "Untagged";
    bool active_ = true;
    bool destroyed_ = false;
    bool hasRect_ = false;
    Object* parent_ = nullptr;
    Scene* scene_ = nullptr;  // set on roots
    Transform transform_;
    RectTransform rect_;
    std::unique_ptr<RectTransform> portrait_;
    ShownIn shownIn_ = ShownIn::Both;
    std::vector<std::shared_ptr<Object>> children_;
    std::vector<std::shared_ptr<Component>> components_;
};

// Visits obj and its descendants depth-first in child order.
template <class F>
void forEachObject(Object& obj, F&& f) {
    f(obj);
    for (std::size_t i = 0; i < obj.childCount(); ++i) forEachObject(*obj.child(i), f);
}

}  // namespace ll
