#include "platform/render/gl/ui_renderer.h"

#include "platform/app/engine.h"
#include "platform/core/log.h"
#include "platform/core/memory.h"
#include "platform/render/gl/pass3d.h"
#include "platform/render/gl/shader.h"
#include "platform/ui/widgets.h"

#include "platform/render/gl/gl_api.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace ll {

namespace {

const char* kVertex = R"(layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
layout(location = 3) in vec4 aLocal;
layout(location = 4) in vec3 aShape;
uniform vec2 uScreen;
out vec2 vUv; out vec4 vColor; out vec4 vLocal; out vec3 vShape;
void main() {
    vUv = aUv; vColor = aColor; vLocal = aLocal; vShape = aShape;
    gl_Position = vec4(aPos.x / uScreen.x * 2.0 - 1.0, 1.0 - aPos.y / uScreen.y * 2.0, 0.0, 1.0);
}
)";

// Pictures and texts: the texture tinted, colour premultiplied.
const char* kPictureFragment = R"(in vec2 vUv; in vec4 vColor;
uniform sampler2D uTex;
out vec4 frag;
void main() { frag = texture(uTex, vUv) * vec4(vColor.rgb * vColor.a, vColor.a); }
)";

// Shapes are signed-distance rounded rects and ellipses with one pixel of
// anti-aliasing (more for soft shadows); colour leaves premultiplied. Each
// kind is a program of its own: the software renderer runs every branch of
// a shader on every pixel, so one program for all made each pay for all.
const char* kShapeFragment = R"(
in vec4 vColor; in vec4 vLocal; in vec3 vShape;
out vec4 frag;
float edgeDistance() {
#ifdef ELLIPSE
    vec2 p = vLocal.xy / max(vLocal.zw, vec2(0.001));
    return (length(p) - 1.0) * min(vLocal.z, vLocal.w);
#else
    float r = min(vShape.x, min(vLocal.z, vLocal.w));
    vec2 q = abs(vLocal.xy) - vLocal.zw + vec2(r);
    return length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - r;
#endif
}
void main() {
    float soft = max(vShape.z, 1.0);
    float cover = clamp(0.5 - edgeDistance() / soft, 0.0, 1.0);
    float a = vColor.a * cover;
    frag = vec4(vColor.rgb * a, a);
}
)";

// The inside of an opaque shape: its colour as it is, written without
// blending (the shape shader would write the same there: whole cover, alpha 1).
const char* kOpaqueFragment = R"(in vec4 vColor;
out vec4 frag;
void main() { frag = vec4(vColor.rgb, 1.0); }
)";

bool isShape(const std::string& sprite) {
    return sprite.empty() || sprite == "ui/square" || sprite == "ui/panel" ||
           sprite == "ui/button" || sprite == "ui/circle";
}

constexpr Color kLetterbox{0.043f, 0.075f, 0.149f, 1.0f};  // a shade under the navy page

Color mix(Color a, Color b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a};
}

}  // namespace

bool UiRenderer::drawnAsShape(const std::string& sprite) {
    return isShape(sprite);
}

Letterbox Letterbox::fit(int width, int height) {
    Letterbox l;
    const Vec2 frame = uiFrame().size;
    l.scale = std::min(static_cast<float>(width) / frame.x, static_cast<float>(height) / frame.y);
    if (l.scale <= 0) l.scale = 1;
    l.x = (static_cast<float>(width) - frame.x * l.scale) / 2;
    l.y = (static_cast<float>(height) - frame.y * l.scale) / 2;
    return l;
}

UiRenderer::UiRenderer(const std::string& assetDir)
    : sprites_(assetDir), pass3d_(std::make_unique<Pass3D>(sprites_, assetDir)) {
    pictureProgram_ = linkProgram(kVertex, kPictureFragment, "user interface's pictures");
    shapeProgram_ = linkProgram(kVertex, kShapeFragment, "user interface's shapes");
    ellipseProgram_ =
        linkProgram(kVertex, (std::string("#define ELLIPSE\n") + kShapeFragment).c_str(),
                    "user interface's ellipses");
    opaqueProgram_ = linkProgram(kVertex, kOpaqueFragment, "user interface's opaque insides");
    // Mesa keeps the GLSL built-in functions it parsed for these (about 6 MB)
    // until told the compiler is done with (every program of the interface is
    // linked above); a later compile parses them again.
    glReleaseShaderCompiler();
    uPictureScreen_ = glGetUniformLocation(pictureProgram_, "uScreen");
    uShapeScreen_ = glGetUniformLocation(shapeProgram_, "uScreen");
    uEllipseScreen_ = glGetUniformLocation(ellipseProgram_, "uScreen");
    uOpaqueScreen_ = glGetUniformLocation(opaqueProgram_, "uScreen");
    glGenVertexArrays(1, &vao_);
    glGenBuffers(1, &vbo_);
    glBindVertexArray(vao_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    auto attr = [](unsigned loc, int n, std::size_t offset) {
        glEnableVertexAttribArray(loc);
        glVertexAttribPointer(loc, n, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                              reinterpret_cast<void*>(offset));
    };
    attr(0, 2, offsetof(Vertex, x));
    attr(1, 2, offsetof(Vertex, u));
    attr(2, 4, offsetof(Vertex, r));
    attr(3, 4, offsetof(Vertex, lx));
    attr(4, 3, offsetof(Vertex, radius));
    glBindVertexArray(0);
    glGenSamplers(1, &nearestSampler_);
    glSamplerParameteri(nearestSampler_, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glSamplerParameteri(nearestSampler_, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glSamplerParameteri(nearestSampler_, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glSamplerParameteri(nearestSampler_, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

UiRenderer::~UiRenderer() {
    glDeleteProgram(pictureProgram_);
    glDeleteProgram(shapeProgram_);
    glDeleteProgram(ellipseProgram_);
    glDeleteProgram(opaqueProgram_);
    glDeleteBuffers(1, &vbo_);
    glDeleteVertexArrays(1, &vao_);
    for (auto& [key, copy] : copies_) destroyTexture(copy.tex);
    if (copyFbo_) glDeleteFramebuffers(1, &copyFbo_);
    glDeleteSamplers(1, &nearestSampler_);
}

Rect UiRenderer::toPixels(const Rect& r) const {
    return {box_.x + r.x * box_.scale, box_.y + r.y * box_.scale, r.w * box_.scale,
            r.h * box_.scale};
}

void UiRenderer::add(unsigned program, unsigned tex, const Vertex* v, std::size_t count,
                     bool nearest) {
    if (count == 0) return;
    newBoxes_.clear();
    for (std::size_t q = 0; q + 6 <= count; q += 6) {
        Box b{v[q].x, v[q].y, v[q].x, v[q].y};
        for (std::size_t i = q + 1; i < q + 6; ++i) {
            b.x0 = std::min(b.x0, v[i].x);
            b.y0 = std::min(b.y0, v[i].y);
            b.x1 = std::max(b.x1, v[i].x);
            b.y1 = std::max(b.y1, v[i].y);
        }
        newBoxes_.push_back(b);
    }
    // A pixel of margin: quads that only touch stay in their order.
    auto overlaps = [&](const Batch& batch) {
        for (const Box& a : batch.boxes)
            for (const Box& b : newBoxes_)
                if (a.x0 < b.x1 + 1 && b.x0 < a.x1 + 1 && a.y0 < b.y1 + 1 && b.y0 < a.y1 + 1)
                    return true;
        return false;
    };
    constexpr std::size_t kLookBack = 32;  // batches searched; keeps a long list's cost bounded
    Batch* target = nullptr;
    for (std::size_t i = batchCount_; i > 0 && batchCount_ - i < kLookBack; --i) {
        Batch& b = batches_[i - 1];
        if (b.program == program && b.tex == tex && b.nearest == nearest) {
            target = &b;
            break;
        }
        if (overlaps(b)) break;
    }
    if (!target) {
        if (batchCount_ == batches_.size()) batches_.emplace_back();
        target = &batches_[batchCount_++];
        target->program = program;
        target->tex = tex;
        target->nearest = nearest;
    }
    target->vertices.insert(target->vertices.end(), v, v + count);
    target->boxes.insert(target->boxes.end(), newBoxes_.begin(), newBoxes_.end());
}

void UiRenderer::clearPending() {
    if (!clearPending_) return;
    clearPending_ = false;
    glDisable(GL_SCISSOR_TEST);
    glClearColor(kLetterbox.r, kLetterbox.g, kLetterbox.b, kLetterbox.a);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
}

// An opaque square-cornered shape whose every pixel centre in the clip lies
// half a pixel or more inside it: the shader would write its colour
// unblended on every pixel, which a clear does far cheaper.
bool UiRenderer::coversScissor(const Rect& px, Color c, Mode mode, float radius, float soft) const {
    const Scissor& s = scissors_.back();
    return mode == kRoundRect && radius <= 0 && soft <= 1 && c.a >= 1 && s.w > 0 && s.h > 0 &&
           px.x <= static_cast<float>(s.x) && px.y <= static_cast<float>(s.y) &&
           px.x + px.w >= static_cast<float>(s.x + s.w) &&
           px.y + px.h >= static_cast<float>(s.y + s.h);
}

void UiRenderer::clearScissor(Color c) {
    flush();
    const Scissor& s = scissors_.back();
    bool wholeView = s.x == view_.x && s.y == view_.y && s.w == view_.w && s.h == view_.h;
    bool wholeFrame = wholeView && s.x == 0 && s.y == 0 && s.w == fbW_ && s.h == fbH_;
    if (wholeFrame) clearPending_ = false;  // nothing of the letterbox shows
    clearPending();
    glClearColor(c.r, c.g, c.b, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
}

void UiRenderer::flush() {
    if (batchCount_ == 0) return;
    clearPending();
    upload_.clear();
    for (std::size_t i = 0; i < batchCount_; ++i)
        upload_.insert(upload_.end(), batches_[i].vertices.begin(), batches_[i].vertices.end());
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(upload_.size() * sizeof(Vertex)),
                 upload_.data(), GL_STREAM_DRAW);
    GLint first = 0;
    for (std::size_t i = 0; i < batchCount_; ++i) {
        Batch& b = batches_[i];
        unsigned program = b.program;
        if (program != boundProgram_) {
            glUseProgram(program);
            boundProgram_ = program;
        }
        bool blend = program != opaqueProgram_;
        if (blend != blending_) {
            if (blend)
                glEnable(GL_BLEND);
            else
                glDisable(GL_BLEND);
            blending_ = blend;
        }
        if (program == pictureProgram_) {
            glBindTexture(GL_TEXTURE_2D, b.tex);
            glBindSampler(0, b.nearest ? nearestSampler_ : 0);
        }
        auto n = static_cast<GLsizei>(b.vertices.size());
        glDrawArrays(GL_TRIANGLES, first, n);
        first += n;
        ++stats_.drawCalls;
        b.vertices.clear();
        b.boxes.clear();
    }
    batchCount_ = 0;
}

void UiRenderer::applyScissor() {
    const Scissor& s = scissors_.back();
    glScissor(s.x, fbH_ - (s.y + s.h), std::max(0, s.w), std::max(0, s.h));
}

void UiRenderer::pushScissor(const Rect& px) {
    flush();
    const Scissor& top = scissors_.back();
    int x0 = std::max(top.x, static_cast<int>(std::floor(px.x)));
    int y0 = std::max(top.y, static_cast<int>(std::floor(px.y)));
    int x1 = std::min(top.x + top.w, static_cast<int>(std::ceil(px.x + px.w)));
    int y1 = std::min(top.y + top.h, static_cast<int>(std::ceil(px.y + px.h)));
    scissors_.push_back({x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)});
    applyScissor();
}

bool UiRenderer::outsideClip(const Rect& px, float margin) const {
    const Scissor& top = scissors_.back();
    if (top.w <= 0 || top.h <= 0) return true;
    // A pixel more round the clip: a quad's edge pixels stay drawn.
    float m = margin + 1;
    return px.x + px.w < static_cast<float>(top.x) - m ||
           px.x > static_cast<float>(top.x + top.w) + m ||
           px.y + px.h < static_cast<float>(top.y) - m ||
           px.y > static_cast<float>(top.y + top.h) + m;
}

void UiRenderer::popScissor() {
    flush();
    scissors_.pop_back();
    applyScissor();
}

Rect UiRenderer::opaqueCore(const Rect& px, Mode mode, float radius, float soft) {
    // Inside it every pixel is the shape's whole colour: at least half the
    // softness in from the edge (kShapeFragment's distance ≤ -soft/2).
    float inset = std::max(soft, 1.0f) / 2, hw = px.w / 2, hh = px.h / 2;
    if (mode == kRoundRect) {
        float r = std::max(0.0f, std::min({radius, hw, hh}));
        float ix = std::max(r, inset);
        return {px.x + ix, px.y + inset, px.w - 2 * ix, px.h - 2 * inset};
    }
    // The ellipse's distance is scaled by its short half-axis; the largest
    // upright rect inside the scaled ellipse, with a quarter pixel to spare.
    float m = std::min(hw, hh), k = 1 - (inset + 0.25f) / std::max(m, 0.001f);
    if (k <= 0) return {};
    float ex = hw * k / std::sqrt(2.0f), ey = hh * k / std::sqrt(2.0f);
    return {px.x + hw - ex, px.y + hh - ey, 2 * ex, 2 * ey};
}

void UiRenderer::shape(const Rect& px, Color c, Mode mode, float radius, float soft,
                       const Rect* hole) {
    if (c.a <= 0.002f || px.w <= 0 || px.h <= 0) return;
    ++stats_.shapes;
    if (coversScissor(px, c, mode, radius, soft)) {
        clearScissor(c);
        return;
    }
    // The quad reaches as far as a pixel can get colour: half the softness
    // past the edge (the distance is exact outside a rounded rect; an
    // ellipse's is scaled by its short half-axis, which stretches the reach
    // along the long one), and never beyond the softness itself.
    float hw = px.w / 2, hh = px.h / 2, cx = px.x + hw, cy = px.y + hh;
    float reachX = std::max(soft, 1.0f) / 2, reachY = reachX;
    if (mode == kEllipse) {
        float m = std::max(std::min(hw, hh), 0.001f);
        reachX *= hw / m;
        reachY *= hh / m;
    }
    float gx = std::min(soft, reachX), gy = std::min(soft, reachY);
    float x0 = px.x - gx, y0 = px.y - gy, x1 = px.x + px.w + gx, y1 = px.y + px.h + gy;
    auto v = [&](float x, float y) {
        return Vertex{x,   y,      0,      0,  c.r, c.g,    c.b,
                      c.a, x - cx, y - cy, hw, hh,  radius, static_cast<float>(mode),
                      soft};
    };
    auto quad = [&](float l, float t, float r, float b) {
        if (r <= l || b <= t) return;
        Vertex p = v(l, t), q = v(r, t), w = v(r, b), z = v(l, b);
        quads_.insert(quads_.end(), {p, q, w, p, w, z});
    };
    quads_.clear();
    unsigned program = mode == kEllipse ? ellipseProgram_ : shapeProgram_;
    // An opaque shape's inside needs no distance and no blending: it is drawn
    // flat, the distance shader only round it.
    Rect core{};
    if (!hole && c.a >= 1.0f) {
        core = opaqueCore(px, mode, radius, soft);
        if (core.w * core.h >= kMinOpaqueCore) hole = &core;
    }
    if (!hole) {
        quad(x0, y0, x1, y1);
        add(program, 0, quads_.data(), quads_.size());
        return;
    }
    // Four strips round the hole, which something opaque covers.
    float hx0 = std::clamp(hole->x, x0, x1), hx1 = std::clamp(hole->x + hole->w, x0, x1);
    float hy0 = std::clamp(hole->y, y0, y1), hy1 = std::clamp(hole->y + hole->h, y0, y1);
    quad(x0, y0, x1, hy0);
    quad(x0, hy1, x1, y1);
    quad(x0, hy0, hx0, hy1);
    quad(hx1, hy0, x1, hy1);
    add(program, 0, quads_.data(), quads_.size());
    if (hole != &core) return;
    quads_.clear();
    quad(core.x, core.y, core.x + core.w, core.y + core.h);
    add(opaqueProgram_, 0, quads_.data(), quads_.size());
}

void UiRenderer::drawLines(const Rect& r, const Lines& lines, float alpha) {
    Rect px = toPixels(r);
    const float unit = box_.scale;
    auto at = [&](Vec2 share) { return Vec2{px.x + share.x * px.w, px.y + share.y * px.h}; };
    for (const Lines::Stroke& s : lines.strokes) {
        Color c = s.color;
        c.a *= alpha * lines.color.a;
        for (std::size_t i = 0; i + 1 < s.points.size(); ++i)
            segment(at(s.points[i]), at(s.points[i + 1]), s.width * unit, c);
    }
    for (const Lines::Dot& d : lines.dots) {
        Vec2 p = at(d.at);
        float outer = (d.radius + d.ringWidth) * unit;
        if (d.ringWidth > 0) {
            Color ring = d.ring;
            ring.a *= alpha * lines.color.a;
            shape({p.x - outer, p.y - outer, outer * 2, outer * 2}, ring, kEllipse, 0, 1.0f);
        }
        Color c = d.color;
        c.a *= alpha * lines.color.a;
        float rad = d.radius * unit;
        shape({p.x - rad, p.y - rad, rad * 2, rad * 2}, c, kEllipse, 0, 1.0f);
    }
}

void UiRenderer::picture(const Rect& px, const Texture& t, Color c, float rotationDeg,
                         bool nearest) {
    if (!t || c.a <= 0.002f) return;
    float cx = px.x + px.w / 2, cy = px.y + px.h / 2;
    float rad = rotationDeg * 3.14159265f / 180.0f, cs = std::cos(rad), sn = std::sin(rad);
    auto v = [&](float dx, float dy, float u, float w) {
        float x = cx + dx * cs - dy * sn, y = cy + dx * sn + dy * cs;
        return Vertex{x, y, u, w, c.r, c.g, c.b, c.a, 0, 0, 0, 0, 0, kTexture, 0};
    };
    float hw = px.w / 2, hh = px.h / 2;
    Vertex a = v(-hw, -hh, t.u0, t.v0), b = v(hw, -hh, t.u1, t.v0), d = v(hw, hh, t.u1, t.v1),
           e = v(-hw, hh, t.u0, t.v1);
    const Vertex quad[6] = {a, b, d, a, d, e};
    add(pictureProgram_, t.id, quad, 6, nearest);
}

const Texture* UiRenderer::drawnCopy(const Texture& t, const Rect& px) {
    auto whole = [](float f) { return std::fabs(f - std::round(f)) < 1e-3f; };
    int w = static_cast<int>(std::round(px.w)), h = static_cast<int>(std::round(px.h));
    if (!t.serial || !whole(px.x) || !whole(px.y) || !whole(px.w) || !whole(px.h) || w <= 0 ||
        h <= 0 || w > 2048 || h > 2048 || (w == t.width && h == t.height))
        return nullptr;
    auto [it, fresh] = copies_.try_emplace({t.serial, w, h});
    Copy& copy = it->second;
    bool lastFrame = !fresh && copy.lastUsed == frame_ - 1;
    copy.lastUsed = frame_;
    if (copy.tex) return &copy.tex;
    // A picture shown a single frame (a tween's step) is not worth a copy.
    if (!lastFrame || copyBytes_ + std::size_t{4} * w * h > kCopyBudget) return nullptr;
    copyBytes_ += std::size_t{4} * w * h;

    // The picture program draws the picture untinted at the drawn size: the
    // same samples the window would get. They are read back and uploaded as
    // a texture of their own: the software renderer samples a texture it
    // drew into much slower across its threads than one uploaded.
    GLint target = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &target);
    if (!copyFbo_) glGenFramebuffers(1, &copyFbo_);
    unsigned rbo = 0;
    glGenRenderbuffers(1, &rbo);
    glBindRenderbuffer(GL_RENDERBUFFER, rbo);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, w, h);
    glBindFramebuffer(GL_FRAMEBUFFER, copyFbo_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rbo);
    glViewport(0, 0, w, h);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_BLEND);
    glUseProgram(pictureProgram_);
    glUniform2f(uPictureScreen_, static_cast<float>(w), static_cast<float>(h));
    glBindTexture(GL_TEXTURE_2D, t.id);
    glBindSampler(0, 0);
    auto v = [&](float x, float y, float u, float vv) {
        return Vertex{x, y, u, vv, 1, 1, 1, 1, 0, 0, 0, 0, 0, kTexture, 0};
    };
    auto fw = static_cast<float>(w), fh = static_cast<float>(h);
    Vertex a = v(0, 0, t.u0, t.v0), b = v(fw, 0, t.u1, t.v0), d = v(fw, fh, t.u1, t.v1),
           e = v(0, fh, t.u0, t.v1);
    const Vertex quad[6] = {a, b, d, a, d, e};
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    glBufferData(GL_ARRAY_BUFFER, sizeof(quad), quad, GL_STREAM_DRAW);
    glDrawArrays(GL_TRIANGLES, 0, 6);
    Texture& c = copy.tex;
    auto makeTexture = [&c] {
        glGenTextures(1, &c.id);
        glBindTexture(GL_TEXTURE_2D, c.id);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    };
#ifdef __EMSCRIPTEN__
    // In a browser a read back waits for the GPU process to finish the
    // frame in flight (tens of milliseconds a copy): the samples are copied
    // into the texture on the GPU instead, rows bottom up as they are read.
    makeTexture();
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, w, h);
#else
    std::vector<unsigned char> samples(std::size_t{4} * w * h);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, samples.data());
#endif
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, 0);
    glDeleteRenderbuffers(1, &rbo);
    // Back to the frame as it was.
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(target));
    glViewport(0, 0, fbW_, fbH_);
    glUniform2f(uPictureScreen_, static_cast<float>(fbW_), static_cast<float>(fbH_));
    boundProgram_ = pictureProgram_;
    if (blending_) glEnable(GL_BLEND);
    glEnable(GL_SCISSOR_TEST);

#ifndef __EMSCRIPTEN__
    makeTexture();
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, samples.data());
#endif
    c.width = w;
    c.height = h;
    c.v0 = 1;  // the rows were read bottom up
    c.v1 = 0;
    return &c;
}

void UiRenderer::drawImage(Object& o, const Rect& r, Color c, const std::string& sprite,
                           float cornerRadius, bool preserveAspect, float rotation) {
    Rect px = toPixels(r);
    if (isShape(sprite)) {
        float s = box_.scale * layoutScale(o).y;  // corners and shadows shrink with a tween
        Mode mode = sprite == "ui/circle" ? kEllipse : kRoundRect;
        float radius = cornerRadius * s;
        if (cornerRadius <= 0 && sprite == "ui/panel") radius = 24 * s;
        if (cornerRadius <= 0 && sprite == "ui/button")
            radius = std::min(14.0f * s, r.h * 0.3f * box_.scale);
        // Cards and buttons lift off the page with a soft shadow.
        bool lifted = (sprite == "ui/panel" || sprite == "ui/button" ||
                       (sprite == "ui/circle" && r.w >= 48)) &&
                      c.a > 0.98f && r.w < uiFrame().size.x - 1;
        if (lifted) {
            float depth = sprite == "ui/panel" ? 10.0f : 4.0f;
            Rect sh{px.x, px.y + depth * 0.6f * s, px.w, px.h};
            // An opaque card hides its shadow wherever its own colour is whole.
            Rect hidden = opaqueCore(px, mode, radius, 1.0f);
            bool opaque = c.a >= 1.0f && hidden.w > 0 && hidden.h > 0;
            shape(sh, {0.0f, 0.02f, 0.08f, 0.35f * c.a}, mode, radius, depth * 1.6f * s,
                  opaque ? &hidden : nullptr);
        }
        shape(px, c, mode, radius, 1.0f);
        return;
    }
    // Upright, the picture keeps only the detail this size shows (a turning
    // one all of it: its level of detail varies as it turns).
    bool upright = std::fmod(rotation, 360.0f) == 0.0f;
    // Wholly outside the clip (a sign scrolled out of its page) it would
    // colour no pixel: it is not drawn, and read only when near enough to
    // come in with a scroll, one a frame, so that a scroll finds it read.
    // Its aspect-fitted rect lies inside this one.
    if (upright && outsideClip(px, 0)) {
        if (!outsideClip(px, kReadAhead * box_.scale) && !sprites_.touch(sprite, px.w, px.h) &&
            readAheadLeft_ > 0) {
            --readAheadLeft_;
            sprites_.get(sprite, px.w, px.h);
        }
        return;
    }
    const Texture& t = upright ? sprites_.get(sprite, px.w, px.h) : sprites_.get(sprite);
    if (!t) return;
    if (preserveAspect && t.width > 0 && t.height > 0) {
        float aspect = static_cast<float>(t.width) / static_cast<float>(t.height);
        float w = px.w, h = px.h;
        if (w / h > aspect)
            w = h * aspect;
        else
            h = w / aspect;
        px = {px.x + (px.w - w) / 2, px.y + (px.h - h) / 2, w, h};
    }
    ++stats_.pictures;
    if (const Texture* copy = upright ? drawnCopy(t, px) : nullptr) {
        ++stats_.pictureCopies;
        picture(px, *copy, c, 0, true);
        return;
    }
    picture(px, t, c, rotation);
}

UiRenderer::TextRequest UiRenderer::textRequest(const Rect& px, float fontSize, bool bold,
                                                const std::string& align, Color c, float boxScale,
                                                float scale) {
    TextRequest ask;
    ask.style.pixelSize = fontSize * boxScale;
    ask.style.bold = bold;
    ask.style.align = align == "left" ? -1 : align == "right" ? 1 : 0;
    ask.style.color = c;
    ask.maxW = std::max(1, static_cast<int>(std::floor(px.w / scale)));
    ask.maxH = std::max(1, static_cast<int>(std::floor(px.h / scale)));
    return ask;
}

void UiRenderer::drawText(const Rect& r, const std::string& text, float fontSize, bool bold,
                          const std::string& align, Color c, float alpha, float scale) {
    if (text.empty() || scale < 0.01f) return;
    Rect px = toPixels(r);
    TextRequest ask = textRequest(px, fontSize, bold, align, c, box_.scale, scale);
    const TextStyle& st = ask.style;
    const Texture& t = texts_.get(text, st, ask.maxW, ask.maxH);
    if (!t) return;
    float w = static_cast<float>(t.width) * scale, h = static_cast<float>(t.height) * scale;
    float x = st.align < 0 ? px.x : st.align > 0 ? px.x + px.w - w : px.x + (px.w - w) / 2;
    float y = px.y + (px.h - h) / 2;
    if (scale == 1.0f) {
        x = std::round(x);
        y = std::round(y);
    }
    // The texture holds the inked part of the text only.
    Rect at{x, y, w, h};
    if (t.keptW > 0)
        at = {x + static_cast<float>(t.keptX) * scale, y + static_cast<float>(t.keptY) * scale,
              static_cast<float>(t.keptW) * scale, static_cast<float>(t.keptH) * scale};
    ++stats_.texts;
    picture(at, t, {1, 1, 1, alpha}, 0, scale == 1.0f);
}

void UiRenderer::segment(Vec2 a, Vec2 b, float width, Color c) {
    const float dx = b.x - a.x, dy = b.y - a.y, len = std::hypot(dx, dy);
    if (len < 0.01f || c.a <= 0.002f || width <= 0) return;
    ++stats_.shapes;
    // A rounded rect (a capsule) in the segment's own frame: the shader's
    // distance works in whatever frame the local coordinates are given.
    const float ux = dx / len, uy = dy / len, nx = -uy, ny = ux;
    const float hw = len / 2 + width / 2, hh = width / 2, g = 1;
    const float cx = (a.x + b.x) / 2, cy = (a.y + b.y) / 2;
    auto v = [&](float s, float t) {
        float lx = s * (hw + g), ly = t * (hh + g);
        return Vertex{cx + ux * lx + nx * ly,
                      cy + uy * lx + ny * ly,
                      0,
                      0,
                      c.r,
                      c.g,
                      c.b,
                      c.a,
                      lx,
                      ly,
                      hw,
                      hh,
                      hh,
                      static_cast<float>(kRoundRect),
                      1.0f};
    };
    Vertex p = v(-1, -1), q = v(1, -1), w = v(1, 1), z = v(-1, 1);
    quads_.clear();
    quads_.insert(quads_.end(), {p, q, w, p, w, z});
    add(shapeProgram_, 0, quads_.data(), quads_.size());
}

void UiRenderer::drawChart(const LineChart& chart, float alpha) {
    const Rect r = layoutRect(chart.object());
    for (float g : chart.guides) {
        Color c = chart.guideColor;
        c.a *= alpha;
        const float y = chart.yOf(g);
        shape(toPixels({r.x, y - 1, r.w, 2}), c, kRoundRect, 0, 1.0f);
    }
    Color c = chart.color;
    c.a *= alpha;
    const float s = box_.scale;
    for (std::size_t i = 1; i < chart.values.size(); ++i) {
        Vec2 a = chart.pointAt(i - 1), b = chart.pointAt(i);
        segment({box_.x + a.x * s, box_.y + a.y * s}, {box_.x + b.x * s, box_.y + b.y * s},
                chart.lineWidth * s, c);
    }
    const float d = chart.pointRadius;
    for (std::size_t i = 0; i < chart.values.size(); ++i) {
        Vec2 p = chart.pointAt(i);
        shape(toPixels({p.x - d, p.y - d, 2 * d, 2 * d}), c, kEllipse, 0, 1.0f);
    }
}

void UiRenderer::drawFocusRing(Engine& engine) {
    Selectable* f = engine.focus().focused();
    if (!engine.focus().ringShown() || !f || !f->object().activeInHierarchy()) return;
    // Clipped by the lists it is in, as the control itself is.
    int clips = 0;
    std::vector<const Object*> views;
    for (const Object* p = f->object().parent(); p; p = p->parent())
        if (p->getComponent<ScrollRect>()) views.push_back(p);
    for (auto it = views.rbegin(); it != views.rend(); ++it, ++clips)
        pushScissor(toPixels(layoutRect(**it)));
    // Two rings: amber outside, navy inside, so one of them shows on any
    // colour the control has (an amber button, a white prompt, the page).
    const Rect r = toPixels(layoutRect(f->object()));
    const float s = box_.scale, inner = 2 * s, outer = 6 * s;
    auto ring = [&](float from, float to, Color c) {
        Rect o{r.x - to, r.y - to, r.w + 2 * to, r.h + 2 * to};
        Rect hole{r.x - from, r.y - from, r.w + 2 * from, r.h + 2 * from};
        shape(o, c, kRoundRect, 10 * s + to, 1.0f, &hole);
    };
    ring(0, inner, {0.078f, 0.129f, 0.239f, 1});
    ring(inner, outer, {0.988f, 0.639f, 0.067f, 1});
    for (; clips > 0; --clips) popScissor();
}

void UiRenderer::drawObject(Engine& engine, Object& o, float alpha) {
    if (!o.activeSelf() || !o.shownInLayout()) return;
    Rect r = layoutRect(o);

    // The control's look: the first picture of a control carries it.
    Selectable* control = o.getComponent<Selectable>();
    // A button nobody listens to (a lock cover) only blocks presses: it has no looks.
    if (auto* b = dynamic_cast<Button*>(control);
        b && b->onClick.size() == 0 && b->pointerDown.size() == 0)
        control = nullptr;
    bool disabled = control && control->enabled() && !control->interactable;
    bool pressed =
        control && !disabled &&
        std::find(pressedShown_.begin(), pressedShown_.end(), control) != pressedShown_.end();
    bool hovered = control && !disabled && !pressed && underPointer_ == control;
    if (disabled) alpha *= std::clamp(control->disabledAlpha, 0.0f, 1.0f);
    bool tinted = false;

    float rotation = o.transform().rotation.z;
    if (auto* anim = o.getComponent<Animation>();
        anim && anim->enabled() && anim->playing == "spin")
        rotation += static_cast<float>(std::fmod(now_ * 300.0, 360.0));

    for (auto& comp : o.components()) {
        if (!comp->enabled()) continue;
        if (auto* img = dynamic_cast<Image*>(comp.get())) {
            Color c = img->color;
            if (!tinted && control) {
                tinted = true;
                if (pressed)
                    c = mix(c, {0, 0, 0, c.a}, 0.18f);
                else if (hovered)
                    c = mix(c, {1, 1, 1, c.a}, 0.14f);
            }
            c.a *= alpha;
            drawImage(o, r, c, img->sprite.name, img->cornerRadius, img->preserveAspect, rotation);
        } else if (auto* raw = dynamic_cast<RawImage*>(comp.get())) {
            Color c = raw->color;
            c.a *= alpha;
            if (raw->texture) drawImage(o, r, c, raw->texture.name, 0, false, rotation);
        } else if (auto* chart = dynamic_cast<LineChart*>(comp.get())) {
            drawChart(*chart, alpha);
        } else if (auto* text = dynamic_cast<Text*>(comp.get())) {
            const float size = portraitLayout() && text->portraitFontSize > 0
                                   ? text->portraitFontSize
                                   : text->fontSize;
            drawText(r, text->text, size, text->bold, text->alignment, text->color, alpha,
                     layoutScale(o).y);
        } else if (auto* lines = dynamic_cast<Lines*>(comp.get())) {
            drawLines(r, *lines, alpha);
        }
    }

    // A scrollbar shows its thumb: `size` of the track, at `value` (0 top).
    if (auto* bar = o.getComponent<Scrollbar>(); bar && bar->enabled()) {
        float size = std::clamp(bar->size, 0.05f, 1.0f);
        float h = r.h * size, y = r.y + (r.h - h) * std::clamp(bar->value, 0.0f, 1.0f);
        Rect thumb{r.x + 2, y + 2, r.w - 4, h - 4};
        Color c{0.988f, 0.639f, 0.067f, 0.9f * alpha};
        if (hovered || pressed) c.a = alpha;
        shape(toPixels(thumb), c, kRoundRect, (r.w - 4) / 2 * box_.scale, 1.0f);
    }

    bool clip = o.getComponent<ScrollRect>() != nullptr;
    if (clip) pushScissor(toPixels(r));
    for (std::size_t i = 0; i < o.childCount(); ++i) drawObject(engine, *o.child(i), alpha);
    if (clip) popScissor();
}

void UiRenderer::draw(Engine& engine, int width, int height) {
    stats_ = {};
    readAheadLeft_ = 1;
    long long layouts0 = texts_.layouts(), loads0 = sprites_.loads();
    fbW_ = width;
    fbH_ = height;
    box_ = Letterbox::fit(width, height);
    now_ = engine.time().realtimeSinceStartup();
    // What lies under the pointer now: a prompt that opened over the hovered
    // button hides its hover.
    underPointer_ = engine.hoveredControl()
                        ? engine.raycast(engine.input().pointerPosition()).control
                        : nullptr;
    pressedShown_.clear();
    for (auto& [pointer, control] : engine.pressedControls())
        if (engine.raycast(engine.input().pointerPosition(pointer)).control == control)
            pressedShown_.push_back(control);

    const Scene* shown = engine.scenes().activeScene();
    texts_.beginFrame(shown, shown ? shown->name() : std::string());

    // The depth buffer is the 3D pass's alone; it clears its own.
    glDisable(GL_SCISSOR_TEST);
    clearPending_ = true;

    Rect view = toPixels({0, 0, uiFrame().size.x, uiFrame().size.y});
    int vx = static_cast<int>(std::round(view.x)), vy = static_cast<int>(std::round(view.y));
    int vw = static_cast<int>(std::round(view.w)), vh = static_cast<int>(std::round(view.h));
    view_ = {vx, vy, vw, vh};
    pass3d_->setQuality(engine.graphics().current());
    pass3d_->draw(engine, vx, height - vy - vh, vw, vh);
    if (pass3d_->filledView()) {
        // Only the bars beside the view are left to clear.
        clearPending_ = false;
        glEnable(GL_SCISSOR_TEST);
        glClearColor(kLetterbox.r, kLetterbox.g, kLetterbox.b, kLetterbox.a);
        int top = height - vy - vh;  // GL rows, from the bottom
        const int bars[4][4] = {{0, 0, vx, height},
                                {vx + vw, 0, width - vx - vw, height},
                                {vx, 0, vw, top},
                                {vx, top + vh, vw, height - top - vh}};
        for (const auto& b : bars)
            if (b[2] > 0 && b[3] > 0) {
                glScissor(b[0], b[1], b[2], b[3]);
                glClear(GL_COLOR_BUFFER_BIT);
            }
        glDisable(GL_SCISSOR_TEST);
    }

    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_SCISSOR_TEST);
    glViewport(0, 0, width, height);
    blending_ = true;
    for (auto [program, screen] :
         {std::pair{pictureProgram_, uPictureScreen_}, std::pair{shapeProgram_, uShapeScreen_},
          std::pair{ellipseProgram_, uEllipseScreen_}, std::pair{opaqueProgram_, uOpaqueScreen_}}) {
        glUseProgram(program);
        glUniform2f(screen, static_cast<float>(width), static_cast<float>(height));
    }
    boundProgram_ = opaqueProgram_;  // the last one used above
    glActiveTexture(GL_TEXTURE0);
    glBindVertexArray(vao_);
    scissors_.assign(1, {vx, vy, vw, vh});
    applyScissor();

    for (Object* canvas : canvasesInOrder(engine.scenes())) drawObject(engine, *canvas, 1.0f);
    drawFocusRing(engine);
    flush();
    clearPending();  // nothing was drawn at all

    glBindVertexArray(0);
    glDisable(GL_SCISSOR_TEST);
    glEnable(GL_BLEND);
    glBindSampler(0, 0);
    // Copies go with their pictures: when not drawn for as long.
    bool dropped = false;
    for (auto it = copies_.begin(); it != copies_.end();) {
        if (frame_ - it->second.lastUsed > kCopyKeepFrames) {
            copyBytes_ -= std::size_t{4} * it->second.tex.width * it->second.tex.height;
            dropped = dropped || it->second.tex;
            destroyTexture(it->second.tex);
            it = copies_.erase(it);
        } else {
            ++it;
        }
    }
    if (dropped) giveBackFreeMemorySoon();
    ++frame_;
    texts_.endFrame(shown, shown ? shown->name() : std::string());
    sprites_.endFrame(shown, shown ? shown->name() : std::string());
    stats_.textLayouts = static_cast<int>(texts_.layouts() - layouts0);
    stats_.pictureLoads = static_cast<int>(sprites_.loads() - loads0);
}

}  // namespace ll
