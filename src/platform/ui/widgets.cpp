#include "platform/ui/widgets.h"

#include "platform/core/scenes.h"
#include "platform/core/time.h"
#include "platform/ui/chart.h"
#include "platform/ui/input_field.h"
#include "platform/ui/tween.h"
#include "platform/ui/virtual_list.h"

#include <algorithm>
#include <cmath>

namespace ll {

void Canvas::bind(ClassBuilder<Canvas>& b) {
    b.field("sortOrder", &Canvas::sortOrder).field("portrait", &Canvas::portrait);
}

namespace {
UiFrame gFrame;
}  // namespace

const UiFrame& uiFrame() {
    return gFrame;
}

void setUiFrame(const UiFrame& frame) {
    gFrame = frame;
    setPortraitLayout(frame.portrait);
}

UiFrame uiFrameFor(int width, int height, bool portraitLayout, float insetLeftPx, float insetTopPx,
                   float insetRightPx, float insetBottomPx) {
    UiFrame f;
    const float w = static_cast<float>(std::max(width, 1)),
                h = static_cast<float>(std::max(height, 1));
    if (portraitLayout && h >= kPortraitAspect * w) {
        f.portrait = true;
        f.size = {kPortraitWidth, kPortraitWidth * h / w};
    }
    // Insets are measured from the screen's edges; the bars beside a fitted
    // frame already keep part of them clear.
    const float scale = std::min(w / f.size.x, h / f.size.y);
    const float barX = (w - f.size.x * scale) / 2, barY = (h - f.size.y * scale) / 2;
    auto inset = [&](float px, float bar) { return std::max(0.0f, px - bar) / scale; };
    f.insetLeft = inset(insetLeftPx, barX);
    f.insetRight = inset(insetRightPx, barX);
    f.insetTop = inset(insetTopPx, barY);
    f.insetBottom = inset(insetBottomPx, barY);
    return f;
}

void Image::bind(ClassBuilder<Image>& b) {
    b.field("sprite", &Image::sprite)
        .field("color", &Image::color)
        .field("raycastTarget", &Image::raycastTarget)
        .field("preserveAspect", &Image::preserveAspect)
        .field("cornerRadius", &Image::cornerRadius);
}

void RawImage::bind(ClassBuilder<RawImage>& b) {
    b.field("texture", &RawImage::texture)
        .field("color", &RawImage::color)
        .field("raycastTarget", &RawImage::raycastTarget);
}

void Lines::bind(ClassBuilder<Lines>& b) {
    b.field("color", &Lines::color).field("raycastTarget", &Lines::raycastTarget);
}

void Text::bind(ClassBuilder<Text>& b) {
    b.field("text", &Text::text)
        .field("color", &Text::color)
        .field("fontSize", &Text::fontSize)
        .field("portraitFontSize", &Text::portraitFontSize)
        .field("alignment", &Text::alignment)
        .field("bold", &Text::bold)
        .field("raycastTarget", &Text::raycastTarget);
}

void Button::onPointerClick(Vec2) {
    onClick.invoke();
}

void Button::bind(ClassBuilder<Button>& b) {
    b.field("interactable", &Button::interactable)
        .field("disabledAlpha", &Button::disabledAlpha)
        .field("onClick", &Button::onClick);
}

void Toggle::setIsOn(bool on) {
    if (isOn == on) return;
    isOn = on;
    syncGraphic();
    onValueChanged.invoke(on);
}

void Toggle::setIsOnWithoutNotify(bool on) {
    isOn = on;
    syncGraphic();
}

void Toggle::syncGraphic() {
    if (auto* g = graphic.get()) g->setActive(isOn);
}

void Toggle::onPointerClick(Vec2) {
    setIsOn(!isOn);
}

void Toggle::bind(ClassBuilder<Toggle>& b) {
    b.field("interactable", &Toggle::interactable)
        .field("isOn", &Toggle::isOn)
        .field("graphic", &Toggle::graphic)
        .field("onValueChanged", &Toggle::onValueChanged);
}

void Scrollbar::setValue(float v) {
    v = std::clamp(v, 0.0f, 1.0f);
    if (numberOfSteps > 1) {
        float n = static_cast<float>(numberOfSteps - 1);
        v = std::nearbyint(v * n) / n;
    }
    if (v == value) return;
    value = v;
    onValueChanged.invoke(v);
}

void Scrollbar::onPointerClick(Vec2 point) {
    Rect r = layoutRect(object());
    if (r.h > 0) setValue((point.y - r.y) / r.h);
}

void Scrollbar::bind(ClassBuilder<Scrollbar>& b) {
    b.field("interactable", &Scrollbar::interactable)
        .field("value", &Scrollbar::value)
        .field("size", &Scrollbar::size)
        .field("numberOfSteps", &Scrollbar::numberOfSteps)
        .field("onValueChanged", &Scrollbar::onValueChanged);
}

void ScrollRect::scrollTo(float position) {
    Object* c = content.get();
    if (!c) return;
    position = std::clamp(position, 0.0f, 1.0f);
    Rect view = layoutRect(object());
    float contentHeight = c->rect().sizeDelta.y;
    float overflow = std::max(0.0f, contentHeight - view.h);
    c->rect().anchoredPosition.y = -overflow * position;
    applied_ = position;
}

float ScrollRect::overflow() const {
    const Object* c = content.get();
    if (!c) return 0;
    return std::max(0.0f, c->rect().sizeDelta.y - layoutRect(object()).h);
}

bool ScrollRect::moveBy(float units) {
    const float over = overflow();
    if (over <= 0 || units == 0) return false;
    const float from = position();
    const float to = std::clamp(from + units / over, 0.0f, 1.0f);
    if (to == from) return false;
    if (auto* bar = verticalScrollbar.get()) bar->setValue(to);
    scrollTo(to);
    return true;
}

bool ScrollRect::scrollByWheel(float notches) {
    if (notches == 0) return false;
    glide_ = 0;
    return moveBy(-notches * kUnitsPerNotch);
}

bool ScrollRect::dragBy(float dy) {
    glide_ = 0;
    // The content follows the pointer: dragging it down shows what is above.
    return moveBy(-dy);
}

void ScrollRect::glide(float speed) {
    glide_ = std::abs(speed) < kMinGlide ? 0 : speed;
}

bool ScrollRect::page(float pages) {
    glide_ = 0;
    return moveBy(pages * layoutRect(object()).h);
}

void ScrollRect::reveal(const Rect& r) {
    const Rect view = layoutRect(object());
    float move = 0;
    if (r.y < view.y || r.h > view.h)
        move = r.y - view.y;
    else if (r.y + r.h > view.y + view.h)
        move = r.y + r.h - (view.y + view.h);
    if (move != 0) {
        glide_ = 0;
        moveBy(move);
    }
}

void ScrollRect::onStart() {
    if (auto* bar = verticalScrollbar.get())
        scrollTo(bar->value);
    else
        scrollTo(0);
}

void ScrollRect::onUpdate() {
    if (glide_ != 0) {
        const auto dt = static_cast<float>(time().unscaledDeltaTime());
        // Stops at either end, or once slow enough.
        if (!moveBy(-glide_ * dt)) glide_ = 0;
        glide_ *= std::pow(1.0f - kGlideDecay, dt);
        if (std::abs(glide_) < kMinGlide) glide_ = 0;
    }
    if (auto* bar = verticalScrollbar.get()) {
        if (bar->value != applied_) scrollTo(bar->value);
        Object* c = content.get();
        Rect view = layoutRect(object());
        // Nothing to scroll (an empty list among them): the thumb fills the bar.
        if (c)
            bar->size = c->rect().sizeDelta.y > 0
                            ? std::clamp(view.h / c->rect().sizeDelta.y, 0.05f, 1.0f)
                            : 1.0f;
    }
}

void ScrollRect::bind(ClassBuilder<ScrollRect>& b) {
    b.field("content", &ScrollRect::content)
        .field("verticalScrollbar", &ScrollRect::verticalScrollbar);
}

void Animation::play(const std::string& clip) {
    playing = clip;
    startedAt = time().time();
}

void Animation::onStart() {
    if (playOnStart && !clips.empty()) play(clips.front());
}

void Animation::bind(ClassBuilder<Animation>& b) {
    b.field("clips", &Animation::clips)
        .field("playOnStart", &Animation::playOnStart)
        .property("playing", &Animation::playingClip);
}

namespace {

// Where an object's children are laid out: its own rect in the space of its
// layout (scale not applied), and the map from that space to reference units,
// which carries the scales of the object and of every parent.
struct Placement {
    // The frame's own rect, its edges kept clear by its insets.
    Rect inner{uiFrame().insetLeft, uiFrame().insetTop,
               uiFrame().size.x - uiFrame().insetLeft - uiFrame().insetRight,
               uiFrame().size.y - uiFrame().insetTop - uiFrame().insetBottom};
    float sx = 1, sy = 1, tx = 0, ty = 0;
    Rect toReference(const Rect& r) const {
        return {r.x * sx + tx, r.y * sy + ty, r.w * sx, r.h * sy};
    }
};

Placement place(const Object& obj) {
    const Object* parent = obj.parent();
    Placement p = parent ? place(*parent) : Placement{};
    if (!obj.hasRect() || (!parent && obj.getComponent<Canvas>())) return p;
    const Rect& pr = p.inner;
    const RectTransform& rt = obj.rect();
    float minX = pr.x + rt.anchorMin.x * pr.w, maxX = pr.x + rt.anchorMax.x * pr.w;
    float minY = pr.y + rt.anchorMin.y * pr.h, maxY = pr.y + rt.anchorMax.y * pr.h;
    float w = (maxX - minX) + rt.sizeDelta.x;
    float h = (maxY - minY) + rt.sizeDelta.y;
    float refX = minX + (maxX - minX) * rt.pivot.x + rt.anchoredPosition.x;
    float refY = minY + (maxY - minY) * rt.pivot.y + rt.anchoredPosition.y;
    Placement out;
    out.inner = {refX - rt.pivot.x * w, refY - rt.pivot.y * h, w, h};
    // Scaled about the pivot: q -> pivot + (q - pivot) * scale, then the parent's map.
    const Vec3& s = obj.transform().scale;
    out.sx = p.sx * s.x;
    out.sy = p.sy * s.y;
    out.tx = p.tx + p.sx * refX * (1 - s.x);
    out.ty = p.ty + p.sy * refY * (1 - s.y);
    return out;
}

}  // namespace

Rect layoutRect(const Object& obj) {
    Placement p = place(obj);
    return p.toReference(p.inner);
}

Vec2 layoutScale(const Object& obj) {
    Placement p = place(obj);
    return {p.sx, p.sy};
}

bool hasPortraitLayout(const SceneManager& scenes) {
    if (const Scene* s = scenes.activeScene())
        for (auto& r : s->roots())
            if (auto* c = r->getComponent<Canvas>(); c && c->portrait && r->activeSelf())
                return true;
    return false;
}

std::vector<Object*> canvasesInOrder(const SceneManager& scenes) {
    std::vector<Object*> out;
    auto add = [&](const Scene* s) {
        if (!s) return;
        for (auto& r : s->roots())
            if (r->getComponent<Canvas>()) out.push_back(r.get());
    };
    add(scenes.activeScene());
    add(&scenes.persistent());
    std::stable_sort(out.begin(), out.end(), [](Object* a, Object* b) {
        return a->getComponent<Canvas>()->sortOrder < b->getComponent<Canvas>()->sortOrder;
    });
    return out;
}

// The object itself or its nearest parent that is a scroll view.
static Object* nearestScrollView(Object* o) {
    for (; o; o = o->parent())
        if (auto* v = o->getComponent<ScrollRect>(); v && v->enabled()) return o;
    return nullptr;
}

static bool isWithin(const Object* o, const Object* ancestor) {
    for (; o; o = o->parent())
        if (o == ancestor) return true;
    return false;
}

static void raycastTree(Object& o, Vec2 point, bool clipped, UiHit& hit) {
    if (!o.activeInHierarchy() || !o.shownInLayout()) return;
    Rect r = layoutRect(o);
    if (auto* g = o.getComponent<Graphic>();
        g && g->enabled() && g->raycastTarget && !clipped && r.contains(point)) {
        hit.graphic = &o;
        // Drawn over a scroll view from outside it: that view is covered here.
        while (hit.scrollView && !isWithin(&o, hit.scrollView))
            hit.scrollView =
                hit.scrollView->parent() ? nearestScrollView(hit.scrollView->parent()) : nullptr;
    }
    if (auto* view = o.getComponent<ScrollRect>();
        view && view->enabled() && !clipped && r.contains(point))
        hit.scrollView = &o;
    // A scroll view hides (and so does not take presses for) what lies outside it.
    bool clipChildren = clipped || (o.getComponent<ScrollRect>() && !r.contains(point));
    for (std::size_t i = 0; i < o.childCount(); ++i)
        raycastTree(*o.child(i), point, clipChildren, hit);
}

UiHit raycastUi(const SceneManager& scenes, Vec2 point) {
    UiHit hit;
    for (Object* canvas : canvasesInOrder(scenes)) raycastTree(*canvas, point, false, hit);
    for (Object* o = hit.graphic; o; o = o->parent()) {
        if (auto* s = o->getComponent<Selectable>()) {
            hit.control = s;
            break;
        }
    }
    return hit;
}

void registerUiComponents() {
    registerClass<Canvas>("Canvas");
    registerClass<Image>("Image");
    registerClass<RawImage>("RawImage");
    registerClass<Lines>("Lines");
    registerClass<Text>("Text");
    registerClass<Button>("Button");
    registerClass<Toggle>("Toggle");
    registerClass<Scrollbar>("Scrollbar");
    registerClass<ScrollRect>("ScrollRect");
    registerClass<InputField>("InputField");
    registerClass<LineChart>("LineChart");
    registerClass<VirtualList>("VirtualList");
    registerClass<Animation>("Animation");
    registerClass<ScaleTween>("ScaleTween");
}

}  // namespace ll
