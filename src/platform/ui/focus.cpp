#include "platform/ui/focus.h"

#include "platform/core/scenes.h"
#include "platform/input/input.h"
#include "platform/ui/virtual_list.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>

namespace ll {

namespace {

// The scroll views around an object, innermost first.
std::vector<ScrollRect*> viewsAround(const Object& o) {
    std::vector<ScrollRect*> out;
    for (const Object* p = o.parent(); p; p = p->parent())
        if (auto* v = p->getComponent<ScrollRect>(); v && v->isActiveAndEnabled()) out.push_back(v);
    return out;
}

std::optional<Rect> intersect(const Rect& a, const Rect& b) {
    float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    float x1 = std::min(a.x + a.w, b.x + b.w), y1 = std::min(a.y + a.h, b.y + b.h);
    if (x1 - x0 < 1 || y1 - y0 < 1) return std::nullopt;
    return Rect{x0, y0, x1 - x0, y1 - y0};
}

bool within(const Object* o, const Object* ancestor) {
    for (; o; o = o->parent())
        if (o == ancestor) return true;
    return false;
}

void collect(Object& o, const SceneManager& scenes, std::vector<Selectable*>& out) {
    if (!o.activeInHierarchy()) return;
    if (auto* s = o.getComponent<Selectable>(); s && FocusNavigator::canTakeFocus(*s, scenes))
        out.push_back(s);
    std::vector<Object*> children;
    for (std::size_t i = 0; i < o.childCount(); ++i) children.push_back(o.child(i));
    // A virtual list reuses its rows as it scrolls, so their order as
    // children is not the order they are laid out in: take them by item.
    if (auto* list = o.getComponent<VirtualList>())
        std::stable_sort(children.begin(), children.end(), [list](Object* a, Object* b) {
            return list->itemOf(*a) < list->itemOf(*b);  // rows kept for reuse are hidden
        });
    for (Object* c : children) collect(*c, scenes, out);
}

Vec2 centre(const Rect& r) {
    return {r.x + r.w / 2, r.y + r.h / 2};
}

// The gap between two spans, 0 when they overlap.
float gap(float a0, float a1, float b0, float b1) {
    return std::max({0.0f, b0 - a1, a0 - b1});
}

enum class Dir { Up, Down, Left, Right };

// The nearest control from `from` in direction d: the edge distance along
// d, with a sideways gap weighing three times as much (a control in line
// beats a nearer one off to the side).
Selectable* nearest(const std::vector<Selectable*>& all, const Selectable* current,
                    const Rect& from, Dir d) {
    Selectable* best = nullptr;
    float bestScore = std::numeric_limits<float>::max();
    const Vec2 c0 = centre(from);
    for (Selectable* s : all) {
        if (s == current) continue;
        const Rect r = layoutRect(s->object());
        const Vec2 c = centre(r);
        float along = 0, side = 0;
        switch (d) {
            case Dir::Down:
                if (c.y <= c0.y + 0.5f) continue;
                along = std::max(0.0f, r.y - (from.y + from.h));
                side = gap(from.x, from.x + from.w, r.x, r.x + r.w);
                break;
            case Dir::Up:
                if (c.y >= c0.y - 0.5f) continue;
                along = std::max(0.0f, from.y - (r.y + r.h));
                side = gap(from.x, from.x + from.w, r.x, r.x + r.w);
                break;
            case Dir::Right:
                if (c.x <= c0.x + 0.5f) continue;
                along = std::max(0.0f, r.x - (from.x + from.w));
                side = gap(from.y, from.y + from.h, r.y, r.y + r.h);
                break;
            case Dir::Left:
                if (c.x >= c0.x - 0.5f) continue;
                along = std::max(0.0f, from.x - (r.x + r.w));
                side = gap(from.y, from.y + from.h, r.y, r.y + r.h);
                break;
        }
        const float dist = std::hypot(c.x - c0.x, c.y - c0.y);
        const float score = along + 3 * side + dist * 0.01f;
        if (score < bestScore) {
            bestScore = score;
            best = s;
        }
    }
    return best;
}

// The list the list keys move: the focused control's (when it can move),
// else the one under the pointer, else the first shown and not covered.
ScrollRect* listToMove(Selectable* focused, bool ring, const SceneManager& scenes, Input& in) {
    if (focused && ring)
        if (auto views = viewsAround(focused->object());
            !views.empty() && views.front()->overflow() > 0)
            return views.front();
    if (Object* o = raycastUi(scenes, in.pointerPosition()).scrollView)
        if (auto* v = o->getComponent<ScrollRect>()) return v;
    ScrollRect* found = nullptr;
    std::function<void(Object&)> walk = [&](Object& o) {
        if (found || !o.activeInHierarchy()) return;
        if (auto* v = o.getComponent<ScrollRect>();
            v && v->isActiveAndEnabled() && v->overflow() > 0) {
            const Rect r = layoutRect(o);
            Object* top = raycastUi(scenes, centre(r)).scrollView;
            if (top && within(top, &o)) {
                found = v;
                return;
            }
        }
        for (std::size_t i = 0; i < o.childCount(); ++i) walk(*o.child(i));
    };
    for (Object* canvas : canvasesInOrder(scenes)) walk(*canvas);
    return found;
}

bool anyDown(Input& in, std::initializer_list<const char*> keys, const char** which) {
    for (const char* k : keys)
        if (in.getKeyDown(k)) {
            *which = k;
            return true;
        }
    return false;
}

}  // namespace

Selectable* FocusNavigator::focused() const {
    return static_cast<Selectable*>(focused_.get());
}

bool FocusNavigator::ringShown() const {
    Selectable* f = focused();
    return ring_ && f && f->isActiveAndEnabled() && f->object().activeInHierarchy();
}

void FocusNavigator::setFocus(Selectable* control, bool showRing) {
    focused_ = control ? control->ref() : Ref<Component>();
    ring_ = showRing && control;
    if (control && ring_) moveTo(control);
}

void FocusNavigator::moveTo(Selectable* control) {
    focused_ = control->ref();
    ring_ = true;
    auto views = viewsAround(control->object());
    if (!views.empty()) views.front()->reveal(layoutRect(control->object()));
}

void FocusNavigator::pointerPressed(Selectable* control, const SceneManager& scenes) {
    ring_ = false;
    if (control && canTakeFocus(*control, scenes)) focused_ = control->ref();
}

bool FocusNavigator::canTakeFocus(Selectable& s, const SceneManager& scenes) {
    if (!s.takesFocus() || !s.interactable || !s.isActiveAndEnabled() ||
        !s.object().activeInHierarchy() || !s.object().hasRect())
        return false;
    const Rect r = layoutRect(s.object());
    if (r.w < 1 || r.h < 1) return false;
    // Where it shows: its rect inside every list around it.
    auto views = viewsAround(s.object());
    std::optional<Rect> shown = r;
    for (ScrollRect* v : views)
        if (shown) shown = intersect(*shown, layoutRect(v->object()));
    if (shown) return raycastUi(scenes, centre(*shown)).control == &s;
    // Scrolled out of its list: it can be reached when the list itself is
    // not covered.
    const Rect view = layoutRect(views.front()->object());
    Object* top = raycastUi(scenes, centre(view)).scrollView;
    return top && within(top, &views.front()->object());
}

std::vector<Selectable*> FocusNavigator::focusables(const SceneManager& scenes) {
    std::vector<Selectable*> out;
    for (Object* canvas : canvasesInOrder(scenes)) collect(*canvas, scenes, out);
    return out;
}

Selectable* FocusNavigator::frame(const SceneManager& scenes, Input& in, long long frameCount) {
    const bool yielded = keysYielded(frameCount);
    const bool typing = typingFrame_ >= frameCount - 1;
    if (!in.typedText().empty()) ring_ = false;
    // Most frames no key of the focus goes down: nothing to look at (what
    // can take the focus is only worked out for a key).
    static const char* const kKeys[] = {"Tab",
                                        "UpArrow",
                                        "DownArrow",
                                        "LeftArrow",
                                        "RightArrow",
                                        "GamepadDPadUp",
                                        "GamepadDPadDown",
                                        "GamepadDPadLeft",
                                        "GamepadDPadRight",
                                        "PageUp",
                                        "PageDown",
                                        "Home",
                                        "End",
                                        "Return",
                                        "KeypadEnter",
                                        "Space",
                                        "GamepadA",
                                        "GamepadB",
                                        "GamepadBack"};
    bool anyKey = false;
    for (const char* k : kKeys) anyKey = anyKey || in.getKeyDown(k);
    if (!anyKey) return nullptr;
    // The controller's B and Back are the back key (B brakes while driving).
    if (!yielded && (in.getKeyDown("GamepadB") || in.getKeyDown("GamepadBack")))
        in.pressAlso("Escape");

    const char* key = nullptr;
    Selectable* current = focused();
    if (current && !canTakeFocus(*current, scenes)) current = nullptr;

    if (anyDown(in, {"Tab"}, &key)) {
        in.dropKeyDown(key);
        auto all = focusables(scenes);
        if (all.empty()) return nullptr;
        const bool back = in.getKey("LeftShift") || in.getKey("RightShift");
        auto at = std::find(all.begin(), all.end(), current);
        Selectable* next = nullptr;
        if (at == all.end())
            next = back ? all.back() : all.front();
        else if (!ring_)
            next = current;  // the first press shows where the focus is
        else if (back)
            next = at == all.begin() ? all.back() : *(at - 1);
        else
            next = at + 1 == all.end() ? all.front() : *(at + 1);
        moveTo(next);
        return nullptr;
    }

    if (!yielded && anyDown(in,
                            {"UpArrow", "DownArrow", "LeftArrow", "RightArrow", "GamepadDPadUp",
                             "GamepadDPadDown", "GamepadDPadLeft", "GamepadDPadRight"},
                            &key)) {
        in.dropKeyDown(key);
        const std::string k = key;
        const Dir d = k.find("Up") != std::string::npos     ? Dir::Up
                      : k.find("Down") != std::string::npos ? Dir::Down
                      : k.find("Left") != std::string::npos ? Dir::Left
                                                            : Dir::Right;
        auto all = focusables(scenes);
        if (!current || !ring_) {
            if (current)
                moveTo(current);
            else if (!all.empty())
                moveTo(all.front());
            return nullptr;
        }
        if (Selectable* next = nearest(all, current, layoutRect(current->object()), d)) {
            moveTo(next);
        } else if (d == Dir::Up || d == Dir::Down) {
            // Nothing further that way: the list it is in moves a step.
            if (ScrollRect* v = listToMove(current, ring_, scenes, in))
                v->scrollByWheel(d == Dir::Up ? 1.0f : -1.0f);
        }
        return nullptr;
    }

    if (anyDown(in, {"PageUp", "PageDown", "Home", "End"}, &key)) {
        if (ScrollRect* v = listToMove(current, ring_, scenes, in)) {
            in.dropKeyDown(key);
            const std::string k = key;
            if (k == "PageUp" || k == "PageDown") {
                v->page(k == "PageUp" ? -1.0f : 1.0f);
            } else {
                v->page(k == "Home" ? -1e6f : 1e6f);
            }
        }
        return nullptr;
    }

    if (ring_ && current && anyDown(in, {"Return", "KeypadEnter", "Space", "GamepadA"}, &key)) {
        const std::string k = key;
        if ((k == "Space" || k == "GamepadA") && yielded) return nullptr;
        if (k == "Space" && typing) return nullptr;
        in.dropKeyDown(key);
        return current;
    }
    return nullptr;
}

}  // namespace ll
