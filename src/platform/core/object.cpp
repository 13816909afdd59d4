#include "platform/core/object.h"

#include "platform/core/reflect.h"

#include <atomic>

namespace ll {

namespace {
std::atomic<std::uint64_t> gSceneEdits{0};
}  // namespace

std::uint64_t sceneEdits() {
    return gSceneEdits.load(std::memory_order_relaxed);
}

void noteSceneEdit() {
    gSceneEdits.fetch_add(1, std::memory_order_relaxed);
}

std::string_view Component::typeName() const {
    return info_ ? std::string_view(info_->name) : "?";
}

void Component::setEnabled(bool on) {
    if (enabled_ != on) noteSceneEdit();
    enabled_ = on;
}

bool Component::isActiveAndEnabled() const {
    return enabled_ && object_ && object_->activeInHierarchy() && !object_->destroyed();
}

Object::Object(std::string name) : name_(std::move(name)) {}

Object::~Object() {
    noteSceneEdit();
    for (auto& c : components_) c->object_ = nullptr;
    for (auto& ch : children_) ch->parent_ = nullptr;
}

namespace {
bool gPortraitLayout = false;
}  // namespace

bool portraitLayout() {
    return gPortraitLayout;
}

void setPortraitLayout(bool on) {
    gPortraitLayout = on;
}

void inEachLayout(const std::function<void(bool portrait)>& place) {
    const bool was = gPortraitLayout;
    for (bool portrait : {false, true}) {
        gPortraitLayout = portrait;
        place(portrait);
    }
    gPortraitLayout = was;
}

RectTransform& Object::portraitRect() {
    hasRect_ = true;
    if (!portrait_) portrait_ = std::make_unique<RectTransform>(rect_);
    return *portrait_;
}

bool Object::activeInHierarchy() const {
    for (const Object* o = this; o; o = o->parent_)
        if (!o->active_ || o->destroyed_) return false;
    return true;
}

void Object::setActive(bool on) {
    if (active_ != on) noteSceneEdit();
    active_ = on;
}

Object* Object::child(std::size_t index) const {
    return index < children_.size() ? children_[index].get() : nullptr;
}

Object* Object::findChild(std::string_view name) const {
    for (auto& c : children_)
        if (c->name_ == name) return c.get();
    return nullptr;
}

Object* Object::findPath(std::string_view path) const {
    const Object* cur = this;
    while (cur && !path.empty()) {
        auto slash = path.find('/');
        auto part = path.substr(0, slash);
        cur = cur->findChild(part);
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    }
    return const_cast<Object*>(cur);
}

std::shared_ptr<Object> Object::addChild(std::shared_ptr<Object> child) {
    noteSceneEdit();
    child->parent_ = this;
    child->scene_ = nullptr;
    children_.push_back(child);
    return child;
}

std::shared_ptr<Object> Object::addChild(std::string name) {
    return addChild(std::make_shared<Object>(std::move(name)));
}

std::string Object::path() const {
    if (!parent_) return name_;
    return parent_->path() + "/" + name_;
}

Scene* Object::scene() const {
    const Object* o = this;
    while (o->parent_) o = o->parent_;
    return o->scene_;
}

Component* Object::addComponent(std::shared_ptr<Component> c) {
    noteSceneEdit();
    c->object_ = this;
    c->self_ = c;
    components_.push_back(c);
    return c.get();
}

Component* Object::getComponentByType(std::string_view typeName) const {
    for (auto& c : components_)
        if (c->typeName() == typeName) return c.get();
    return nullptr;
}

void Object::destroy() {
    noteSceneEdit();
    destroyed_ = true;
}

}  // namespace ll
