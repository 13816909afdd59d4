// User-interface widgets: components on objects that carry a layout rect.
//
// A Canvas is the root of a user interface; its rect is the reference
// resolution (1280×720 units, origin top-left) which players scale to the
// window keeping the aspect. Graphics (Image, RawImage, Text) draw in child
// order, later siblings on top. A press goes to the top-most graphic under
// the pointer that is a raycast target, then to the first control (Button,
// Toggle, Scrollbar) at or above it: a cover with a control of its own lying
// over a button takes the press.
#pragma once

#include "platform/core/event.h"
#include "platform/core/object.h"
#include "platform/core/reflect.h"

#include <string>
#include <vector>

namespace ll {

inline constexpr Vec2 kReferenceSize{1280, 720};

// The frame the interface is laid out in, set by the player before each
// frame from its screen's shape. Landscape: the reference size, 1280×720
// units, fitted into the screen with bars beside it where the shapes
// differ. Portrait, on a screen at least 1.4 times as tall as wide whose
// scene has a portrait layout (a Canvas with `portrait`): 720 units wide
// and as tall as the screen's shape makes it (1280 on a 9:16 phone, 1600
// on a 412×915 one), filling the screen; objects with a portrait rect use
// it (Object::rect()), and Text its portraitFontSize. The insets keep the
// layout's edges clear of a screen's notches and rounded corners.
struct UiFrame {
    Vec2 size = kReferenceSize;
    bool portrait = false;
    float insetLeft = 0, insetTop = 0, insetRight = 0, insetBottom = 0;  // units
    friend bool operator==(const UiFrame&, const UiFrame&) = default;
};
inline constexpr float kPortraitWidth = 720;
inline constexpr float kPortraitAspect = 1.4f;  // height over width from which a screen is portrait
const UiFrame& uiFrame();
void setUiFrame(const UiFrame& frame);
// The frame for a screen of width × height pixels, `portraitLayout` when
// its scene has one, and insets in pixels of the screen's edges that must
// stay clear.
UiFrame uiFrameFor(int width, int height, bool portraitLayout, float insetLeftPx = 0,
                   float insetTopPx = 0, float insetRightPx = 0, float insetBottomPx = 0);

class SceneManager;
// Whether the active scene has a portrait layout.
bool hasPortraitLayout(const SceneManager& scenes);

class Canvas : public Component {
  public:
    static constexpr const char* kTypeName = "Canvas";
    int sortOrder = 0;
    bool portrait = false;  // the scene has a portrait layout (see UiFrame)
    static void bind(ClassBuilder<Canvas>& b);
};

class Graphic : public Component {
  public:
    Color color = Color::white();
    bool raycastTarget = true;
};

class Image : public Graphic {
  public:
    static constexpr const char* kTypeName = "Image";
    Sprite sprite;
    bool preserveAspect = false;
    // Corner radius in units for the drawn panel shape, 0 for square.
    float cornerRadius = 0;
    static void bind(ClassBuilder<Image>& b);
};

// A picture from a texture made at run time (a downloaded image, say).
class RawImage : public Graphic {
  public:
    static constexpr const char* kTypeName = "RawImage";
    Sprite texture;
    static void bind(ClassBuilder<RawImage>& b);
};

// Lines and dots drawn over its rect, on top of what the object's other
// graphics draw: a route on a map, the path driven, marks where things
// happened. Points are shares of the rect (0,0 its top-left corner, 1,1 its
// bottom-right); widths and radii are reference units. Scripts fill it.
class Lines : public Graphic {
  public:
    static constexpr const char* kTypeName = "Lines";
    Lines() { raycastTarget = false; }
    struct Stroke {
        std::vector<Vec2> points;
        Color color = Color::white();
        float width = 4;
    };
    struct Dot {
        Vec2 at;
        float radius = 8;
        Color color = Color::white();
        Color ring{0, 0, 0, 0};  // an outline of ringWidth round it
        float ringWidth = 0;
    };
    std::vector<Stroke> strokes;
    std::vector<Dot> dots;
    void clear() {
        strokes.clear();
        dots.clear();
    }
    static void bind(ClassBuilder<Lines>& b);
};

class Text : public Graphic {
  public:
    static constexpr const char* kTypeName = "Text";
    Text() { raycastTarget = false; }
    std::string text;  // may hold <color=#RRGGBBAA>…</color> markup
    float fontSize = 28;
    float portraitFontSize = 0;        // in the portrait layout, when set
    std::string alignment = "center";  // left | center | right
    bool bold = false;
    static void bind(ClassBuilder<Text>& b);
};

// Controls share the interactable flag and the pressed/hovered look.
class Selectable : public Component {
  public:
    bool interactable = true;
    // How opaque the control and what it holds are drawn while not
    // interactable: faded by default; 1 for a control whose face still
    // carries something to read (an answered option showing its verdict).
    float disabledAlpha = 0.45f;
    // Called for a completed press and release on this control.
    virtual void onPointerClick(Vec2 /*point*/) {}
    // A pointer went down on this (interactable) control; it moved while
    // held; it came up again, wherever it is by then. A control follows the
    // one pointer that pressed it (heldBy): other pointers' moves never reach
    // it, and while it is held a second pointer's press on it does nothing.
    virtual void onPointerDown(Vec2 point) { pointerDrag.invoke(point); }
    virtual void onPointerDrag(Vec2 /*point*/) {}
    virtual void onPointerUp(Vec2 /*point*/) {}
    // The same moments for components beside the control (a pedal on its
    // button): down and up, and where the pointer holding it went down and
    // moves to.
    Event<> pointerDown, pointerUp;
    // pointerDrag: where the pointer holding it went down, then each place it moves to.
    Event<Vec2> pointerDrag;
    // The pointer holding the control (Input::kMouse, or a finger's id), -1
    // while none does. Set by the engine.
    int heldBy = -1;
    // A control that follows a drag itself (a scrollbar, a steering wheel).
    // A press on any other control inside a scroll view that moves further
    // than kDragSlop becomes a drag of the view, and no click.
    virtual bool takesDrag() const { return false; }
    // Whether the keyboard's focus may rest on it (platform/ui/focus.h):
    // a control a press does something with.
    virtual bool takesFocus() const { return false; }
};

// How far (reference units) a press may move and still be a press.
inline constexpr float kDragSlop = 8;

class Button : public Selectable {
  public:
    static constexpr const char* kTypeName = "Button";
    Event<> onClick;
    void onPointerClick(Vec2 point) override;
    // A button nobody listens to (a lock cover) only stops presses.
    bool takesFocus() const override { return onClick.size() > 0; }
    static void bind(ClassBuilder<Button>& b);
};

// An on/off switch. `graphic` (the "on" face) is shown while the switch is on.
class Toggle : public Selectable {
  public:
    static constexpr const char* kTypeName = "Toggle";
    bool isOn = true;
    Ref<Object> graphic;
    Event<bool> onValueChanged;

    void setIsOn(bool on);               // notifies when the value changes
    void setIsOnWithoutNotify(bool on);  // never notifies
    void onPointerClick(Vec2 point) override;
    bool takesFocus() const override { return true; }
    void onStart() override { syncGraphic(); }
    static void bind(ClassBuilder<Toggle>& b);

  private:
    void syncGraphic();
};

// A press or a drag puts the value where the pointer is along the bar.
// With numberOfSteps above 1 the value settles on one of that many evenly
// spaced stops (3: 0, 0.5 and 1), halves rounding to even.
class Scrollbar : public Selectable {
  public:
    static constexpr const char* kTypeName = "Scrollbar";
    float value = 0;  // 0 top, 1 bottom
    float size = 0.2f;
    int numberOfSteps = 0;
    Event<float> onValueChanged;
    void setValue(float v);
    void onPointerDown(Vec2 point) override { onPointerClick(point); }
    void onPointerDrag(Vec2 point) override { onPointerClick(point); }
    void onPointerClick(Vec2 point) override;
    bool takesDrag() const override { return true; }
    static void bind(ClassBuilder<Scrollbar>& b);
};

// Scrolls `content` vertically inside this object's rect, which clips it.
// The scrollbar, a wheel or a touchpad over the view, the keys (a page, the
// ends) and a drag move it; a drag let go while moving glides on and slows
// to a stop (in real time, so also while game time stands still).
class ScrollRect : public Component {
  public:
    static constexpr const char* kTypeName = "ScrollRect";
    static constexpr float kUnitsPerNotch = 64;
    // A glide loses this share of its speed each second, and stops below kMinGlide.
    static constexpr float kGlideDecay = 0.9f;
    static constexpr float kMinGlide = 20;
    Ref<Object> content;
    Ref<Scrollbar> verticalScrollbar;
    // Wheel notches (positive towards the top); true when the view moved.
    bool scrollByWheel(float notches);
    void onStart() override;
    void onUpdate() override;
    static void bind(ClassBuilder<ScrollRect>& b);
    // Position 0 (top) to 1 (bottom).
    void scrollTo(float position);
    float position() const { return applied_ < 0 ? 0 : applied_; }
    // How far the content can move: its height past the view's, in units.
    float overflow() const;

    // The content follows a drag by dy units (down positive); true when it moved.
    bool dragBy(float dy);
    // The drag let go moving at `speed` units a second (down positive).
    void glide(float speed);
    float glideSpeed() const { return glide_; }
    // Pages of the view's height (positive down); true when it moved.
    bool page(float pages);
    // Moves the least that shows `r` (reference units) whole, or its top
    // when it is taller than the view.
    void reveal(const Rect& r);

  private:
    bool moveBy(float units);  // content offset, positive: further down the list
    float applied_ = -1;
    float glide_ = 0;
};

// Animation states played by name; players draw the named effect.
class Animation : public Component {
  public:
    static constexpr const char* kTypeName = "Animation";
    std::vector<std::string> clips;
    std::string playing;  // the clip now playing, empty when none
    bool playOnStart = false;
    double startedAt = 0;  // game time
    void play(const std::string& clip);
    void stop() { playing.clear(); }
    std::string playingClip() const { return playing; }
    void onStart() override;
    static void bind(ClassBuilder<Animation>& b);
};

// Layout in reference units, from the object's rect and its parents'. An
// object's scale (transform) shrinks or grows it and everything in it about
// its pivot, as a scale-in tween does. A user-interface object's transform
// rotation z turns its pictures about their centre, in degrees clockwise on
// screen.
Rect layoutRect(const Object& obj);
// The product of the scales of the object and its parents.
Vec2 layoutScale(const Object& obj);

// The result of a pointer raycast.
struct UiHit {
    Object* graphic = nullptr;      // top-most raycast target under the point
    Selectable* control = nullptr;  // first control at or above it, if any
    // The innermost scroll view under the point that nothing drawn after
    // it covers there (what a wheel or a drag there moves), whether or not
    // a graphic of its own was hit.
    Object* scrollView = nullptr;
};

// Top-most raycast target under a point, over every canvas of the loaded
// scenes (higher sortOrder on top), and the control that takes the press.
UiHit raycastUi(const SceneManager& scenes, Vec2 point);
// Canvases of the loaded scenes in drawing order.
std::vector<Object*> canvasesInOrder(const SceneManager& scenes);

// Registers the widget components with the reflection registry.
void registerUiComponents();

}  // namespace ll
