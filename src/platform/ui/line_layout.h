// Rows and columns of controls laid out with fixed positions, where a
// control that has nothing to do is hidden: the rest of its line closes up
// instead of leaving a hole.
#pragma once

#include "platform/core/object.h"

namespace ll {

enum class Axis { Horizontal, Vertical };

// Hides `item`. Its line is the siblings shown beside it with the same
// anchors and pivot and the same position across the line; they move to
// their old spacing, centred where the whole line was. Hiding an item that
// is already hidden changes nothing.
void hideInLine(Object& item, Axis axis);

}  // namespace ll
