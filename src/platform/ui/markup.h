// The rich-text colour markup of Text elements:
//
//     "Plate: MH12<color=#FCA311FF>|</color>"
//
// `<color=#RRGGBBAA>` (also #RGB and #RRGGBB; the tag names in any case)
// starts a run in that colour until its `</color>`; tags nest. Anything that
// is not a well-formed tag stays in the text as written (a stray </color>
// too); an unclosed tag colours the rest of the text.
#pragma once

#include "platform/core/math.h"

#include <string>
#include <string_view>
#include <vector>

namespace ll {

struct TextRun {
    std::string text;
    Color color;
    friend bool operator==(const TextRun&, const TextRun&) = default;
};

// Runs in order; adjacent runs of one colour are merged and empty runs left out.
std::vector<TextRun> parseMarkup(std::string_view text, Color base);

// The text as shown, without its tags.
std::string stripMarkup(std::string_view text);

}  // namespace ll
