#include "platform/ui/line_layout.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace ll {

namespace {

bool same(Vec2 a, Vec2 b) {
    return std::abs(a.x - b.x) < 0.01f && std::abs(a.y - b.y) < 0.01f;
}

float& along(Object& o, Axis axis) {
    auto& p = o.rect().anchoredPosition;
    return axis == Axis::Horizontal ? p.x : p.y;
}

float across(const Object& o, Axis axis) {
    const auto& p = o.rect().anchoredPosition;
    return axis == Axis::Horizontal ? p.y : p.x;
}

}  // namespace

namespace {

// The rest of the item's line closes up in the layout rect() gives now.
void closeUp(Object& item, Axis axis) {
    Object* parent = item.parent();
    if (!parent || !item.hasRect()) return;
    const RectTransform& r = item.rect();
    std::vector<Object*> line;
    for (auto& s : parent->children()) {
        const Object& o = *s;
        if (&o != &item && !o.activeSelf()) continue;
        if (!o.hasRect() || !same(o.rect().anchorMin, r.anchorMin) ||
            !same(o.rect().anchorMax, r.anchorMax) || !same(o.rect().pivot, r.pivot) ||
            std::abs(across(o, axis) - across(item, axis)) > 0.5f)
            continue;
        line.push_back(s.get());
    }
    if (line.size() < 2) return;
    std::sort(line.begin(), line.end(),
              [axis](Object* a, Object* b) { return along(*a, axis) < along(*b, axis); });
    float first = along(*line.front(), axis), last = along(*line.back(), axis);
    float step = (last - first) / static_cast<float>(line.size() - 1);
    float centre = (first + last) / 2;
    line.erase(std::find(line.begin(), line.end(), &item));
    float start = centre - step * static_cast<float>(line.size() - 1) / 2;
    for (std::size_t i = 0; i < line.size(); ++i)
        along(*line[i], axis) = start + step * static_cast<float>(i);
}

}  // namespace

void hideInLine(Object& item, Axis axis) {
    if (!item.activeSelf()) return;
    item.setActive(false);
    // In both layouts: a screen turned later finds its lines closed up too.
    const bool portrait = portraitLayout();
    setPortraitLayout(false);
    closeUp(item, axis);
    if (item.hasPortraitRect()) {
        setPortraitLayout(true);
        closeUp(item, axis);
    }
    setPortraitLayout(portrait);
}

}  // namespace ll
