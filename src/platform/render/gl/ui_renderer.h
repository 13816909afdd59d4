// Draws the user interface of the loaded scenes: canvases in sort order,
// in each object every enabled Graphic component in component order, then
// its children in order, later ones on top.
//
// Reference units (1280×720) are scaled to the framebuffer keeping the
// aspect; the rest is a letterbox. Panels, buttons and circles
// (ui/square, ui/panel, ui/button, ui/circle) are drawn as shapes so their
// edges stay crisp at every size; every other sprite is a picture. Buttons
// show hover, pressed and not-interactable looks; the "spin" animation
// turns its picture; a ScrollRect clips its children to its rect.
#pragma once

#include "platform/core/math.h"
#include "platform/core/object.h"
#include "platform/render/gl/text.h"
#include "platform/render/gl/textures.h"
#include "platform/ui/chart.h"

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace ll {

class Engine;
class Lines;
class Pass3D;

struct Letterbox {
    float scale = 1, x = 0, y = 0;  // pixels per unit, offset of the reference rect
    static Letterbox fit(int width, int height);
    Vec2 toReference(Vec2 pixel) const { return {(pixel.x - x) / scale, (pixel.y - y) / scale}; }
    Vec2 toPixels(Vec2 ref) const { return {x + ref.x * scale, y + ref.y * scale}; }
};

// What the last frame of the user interface cost, by kind.
struct UiDrawStats {
    int drawCalls = 0;      // of the user interface (the 3D pass counts its own)
    int shapes = 0;         // panels, buttons, circles, shadows, scrollbar thumbs
    int pictures = 0;       // sprites
    int pictureCopies = 0;  // of them, drawn from a copy at the size they are drawn at
    int texts = 0;          // text quads
    int textLayouts = 0;    // texts laid out and uploaded this frame (cache misses)
    int pictureLoads = 0;   // pictures read and uploaded this frame
};

class UiRenderer {
  public:
    explicit UiRenderer(const std::string& assetDir);
    ~UiRenderer();
    UiRenderer(const UiRenderer&) = delete;
    UiRenderer& operator=(const UiRenderer&) = delete;

    // Draws the 3D pass and the UI into the bound framebuffer.
    void draw(Engine& engine, int width, int height);
    // Sprites an Image draws as a shape of its own, not as their picture.
    static bool drawnAsShape(const std::string& sprite);
    // How a text drawn in `px` (pixels of a window letterboxed at `boxScale`)
    // at `scale` is asked of the text cache: laid out at its own size, a
    // scaled element (a tween) scales the picture.
    struct TextRequest {
        TextStyle style;
        int maxW = 1, maxH = 1;
    };
    static TextRequest textRequest(const Rect& px, float fontSize, bool bold,
                                   const std::string& align, Color c, float boxScale, float scale);
    SpriteCache& sprites() { return sprites_; }
    TextCache& texts() { return texts_; }
    Pass3D& pass3d() { return *pass3d_; }
    const UiDrawStats& stats() const { return stats_; }

  private:
    struct Vertex {
        float x, y, u, v;
        float r, g, b, a;
        float lx, ly, hw, hh;
        float radius, mode, soft;
    };
    struct Scissor {
        int x, y, w, h;
    };
    enum Mode { kTexture = 0, kRoundRect = 1, kEllipse = 2 };

    void drawObject(Engine& engine, Object& o, float alpha);
    void drawImage(Object& o, const Rect& r, Color c, const std::string& sprite, float cornerRadius,
                   bool preserveAspect, float rotation);
    void drawText(const Rect& r, const std::string& text, float fontSize, bool bold,
                  const std::string& align, Color c, float alpha, float scale);
    // A Lines graphic over the rect r (reference units).
    void drawLines(const Rect& r, const Lines& lines, float alpha);
    void drawChart(const LineChart& chart, float alpha);
    // A line of `width` pixels from a to b (pixels) with round ends.
    void segment(Vec2 a, Vec2 b, float width, Color c);
    // The ring round the control the keyboard's focus is on, over all.
    void drawFocusRing(Engine& engine);
    // A `hole` is left out of the quad (something opaque covers it next).
    void shape(const Rect& px, Color c, Mode mode, float radius, float soft,
               const Rect* hole = nullptr);
    // Where an opaque shape writes its whole colour; empty if nowhere.
    static Rect opaqueCore(const Rect& px, Mode mode, float radius, float soft);
    // `nearest`: the quad maps texels one to one onto whole pixels, where the
    // nearest texel is what bilinear filtering gives, for less work.
    void picture(const Rect& px, const Texture& t, Color c, float rotationDeg,
                 bool nearest = false);
    // A picture drawn upright on whole pixels at a size not its own, as its
    // sampled pixels at that size, kept from its second frame on; null if none.
    const Texture* drawnCopy(const Texture& t, const Rect& px);
    // Queues quads (six vertices each) drawn by `program` (with `tex`, for
    // pictures); see batches_.
    void add(unsigned program, unsigned tex, const Vertex* v, std::size_t count,
             bool nearest = false);
    void pushScissor(const Rect& px);
    // Whether an upright quad at px falls wholly outside the clip widened by
    // `margin` pixels.
    bool outsideClip(const Rect& px, float margin) const;
    // How far (reference units) past the clip a picture is read ahead: a row
    // of a page of signs.
    static constexpr float kReadAhead = 300;
    int readAheadLeft_ = 0;  // pictures that may still be read ahead this frame
    void popScissor();
    void applyScissor();
    void flush();
    // The frame starts with the letterbox colour everywhere, cleared only
    // when something is drawn over it, so an opaque page covering the view
    // becomes the clear itself.
    void clearPending();
    bool coversScissor(const Rect& px, Color c, Mode mode, float radius, float soft) const;
    void clearScissor(Color c);
    Rect toPixels(const Rect& r) const;

    SpriteCache sprites_;
    TextCache texts_;
    std::unique_ptr<Pass3D> pass3d_;
    static constexpr float kMinOpaqueCore = 64;  // px²; a smaller inside stays with its edge
    unsigned pictureProgram_ = 0, shapeProgram_ = 0, ellipseProgram_ = 0, opaqueProgram_ = 0,
             boundProgram_ = 0;
    bool blending_ = true;
    unsigned vao_ = 0, vbo_ = 0;
    int uPictureScreen_ = -1, uShapeScreen_ = -1, uEllipseScreen_ = -1, uOpaqueScreen_ = -1;
    // Quads wait in batches of one program and texture each, drawn in order
    // at the next flush. A quad joins the last batch of its kind when it
    // overlaps nothing queued after that batch: with no pixel in common, the
    // order of drawing does not change a pixel, and buttons with texts
    // between them become a few draws instead of one per texture change.
    struct Box {
        float x0, y0, x1, y1;
    };
    struct Batch {
        unsigned program = 0, tex = 0;
        bool nearest = false;
        std::vector<Vertex> vertices;
        std::vector<Box> boxes;
    };
    std::vector<Batch> batches_;  // the first batchCount_ are in use; the rest keep their memory
    std::size_t batchCount_ = 0;
    std::vector<Vertex> upload_, quads_;
    std::vector<Box> newBoxes_;
    std::vector<Scissor> scissors_;
    // Pictures resampled to the size they are drawn at (see drawnCopy): the
    // software renderer filters each pixel once instead of every frame.
    struct CopyKey {
        unsigned serial;
        int w, h;
        bool operator<(const CopyKey& o) const {
            return std::tie(serial, w, h) < std::tie(o.serial, o.w, o.h);
        }
    };
    struct Copy {
        Texture tex;  // null until made
        long long lastUsed = 0;
    };
    std::map<CopyKey, Copy> copies_;
    static constexpr std::size_t kCopyBudget = 4u << 20;  // bytes the copies may take
    static constexpr long long kCopyKeepFrames = 120;     // a copy not drawn for as long goes
    std::size_t copyBytes_ = 0;
    long long frame_ = 0;
    unsigned nearestSampler_ = 0, copyFbo_ = 0;
    Letterbox box_;
    bool clearPending_ = false;
    Scissor view_{};
    int fbW_ = 0, fbH_ = 0;
    double now_ = 0;
    const void* underPointer_ = nullptr;
    // Controls held by a pointer that is over them now: they look pressed.
    std::vector<const void*> pressedShown_;
    UiDrawStats stats_;
};

}  // namespace ll
