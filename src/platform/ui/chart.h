// A small line chart drawn by the renderer: `values` from left to right
// across the element's rect, each a dot joined to the next by a line, on a
// scale from minValue (the foot) to maxValue (the top); `guides` are level
// lines across it at given values (a pass mark). With one value it is a dot.
#pragma once

#include "platform/ui/widgets.h"

#include <vector>

namespace ll {

class LineChart : public Graphic {
  public:
    static constexpr const char* kTypeName = "LineChart";
    LineChart() { raycastTarget = false; }
    std::vector<float> values;
    float minValue = 0, maxValue = 100;
    float lineWidth = 4;
    float pointRadius = 7;
    std::vector<float> guides;
    Color guideColor{1, 1, 1, 0.35f};
    // Where value i is drawn, in reference units; the height of a value.
    Vec2 pointAt(std::size_t i) const;
    float yOf(float value) const;
    static void bind(ClassBuilder<LineChart>& b);
};

}  // namespace ll
