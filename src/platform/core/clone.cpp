#include "platform/core/clone.h"

#include "platform/core/log.h"
#include "platform/core/reflect.h"
#include "platform/core/scenes.h"

#include <utility>
#include <vector>

namespace ll {

namespace {

struct Copied {
    const Object* original;
    Object* copy;
};

class CloneContext : public BindContext {
  public:
    CloneContext(const Object& root, const std::vector<Copied>& copies)
        : root_(root), copies_(copies) {}

    Object* resolveObject(const std::string& path) override {
        for (auto& c : copies_)
            if (c.original->path() == path) return c.copy;
        const Object* top = &root_;
        while (top->parent()) top = top->parent();
        if (Scene* s = top->scene())
            if (Object* o = s->findPath(path)) return o;
        throw BindError("no object at path '" + path + "'");
    }
    Component* resolveComponent(const std::string& path, const ClassInfo& type) override {
        Object* o = resolveObject(path);
        if (auto* c = o->getComponentByType(type.name)) return c;
        throw BindError("object '" + path + "' has no " + type.name + " component");
    }
    std::string resolveAsset(const std::string& ref, std::string_view) override { return ref; }
    std::function<void(const Json&)> resolveBinding(const std::string&, ArgKind) override {
        throw BindError("listeners are not copied");
    }

  private:
    const Object& root_;
    const std::vector<Copied>& copies_;
};

std::shared_ptr<Object> copyTree(const Object& o, std::vector<Copied>& copies) {
    auto copy = std::make_shared<Object>(o.name());
    copy->setTag(o.tag());
    copy->setActive(o.activeSelf());
    copy->transform() = o.transform();
    if (o.hasRect()) copy->rect() = o.landscapeRect();
    if (o.hasPortraitRect()) {
        bool portrait = portraitLayout();
        setPortraitLayout(true);
        copy->portraitRect() = o.rect();
        setPortraitLayout(portrait);
    }
    copy->setShownIn(o.shownIn());
    for (auto& c : o.components()) {
        Component* made = copy->addComponent(c->classInfo().make());
        made->setEnabled(c->enabled());
    }
    copies.push_back({&o, copy.get()});
    for (auto& child : o.children()) copy->addChild(copyTree(*child, copies));
    return copy;
}

}  // namespace

Object* instantiate(const Object& original, Object& parent) {
    std::vector<Copied> copies;
    Object* copy = parent.addChild(copyTree(original, copies)).get();
    CloneContext ctx(original, copies);
    for (auto& [from, to] : copies) {
        for (std::size_t i = 0; i < from->components().size(); ++i) {
            const Component& src = *from->components()[i];
            Component& dst = *to->components()[i];
            for (auto& f : src.classInfo().fields) {
                if (!f.set) continue;
                try {
                    f.set(dst, f.get(src), ctx);
                } catch (const std::exception&) {
                    // Listener lists and the like keep the new component's own value.
                }
            }
        }
    }
    return copy;
}

}  // namespace ll
