#include "platform/ui/chart.h"

#include <algorithm>

namespace ll {

// A dot's room is kept free round the edges.
float LineChart::yOf(float value) const {
    const Rect r = layoutRect(object());
    const float pad = pointRadius + lineWidth;
    const float h = std::max(0.0f, r.h - 2 * pad);
    const float span = maxValue - minValue;
    const float t = span != 0 ? std::clamp((value - minValue) / span, 0.0f, 1.0f) : 0.0f;
    return r.y + pad + h * (1 - t);
}

Vec2 LineChart::pointAt(std::size_t i) const {
    const Rect r = layoutRect(object());
    const float pad = pointRadius + lineWidth;
    const float w = std::max(0.0f, r.w - 2 * pad);
    const float x =
        values.size() > 1
            ? r.x + pad + w * static_cast<float>(i) / static_cast<float>(values.size() - 1)
            : r.x + r.w / 2;
    return {x, yOf(i < values.size() ? values[i] : minValue)};
}

void LineChart::bind(ClassBuilder<LineChart>& b) {
    b.field("color", &LineChart::color)
        .field("values", &LineChart::values)
        .field("minValue", &LineChart::minValue)
        .field("maxValue", &LineChart::maxValue)
        .field("lineWidth", &LineChart::lineWidth)
        .field("pointRadius", &LineChart::pointRadius)
        .field("guides", &LineChart::guides)
        .field("guideColor", &LineChart::guideColor);
}

}  // namespace ll
