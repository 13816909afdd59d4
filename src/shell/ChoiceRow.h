// A row of choices on the settings panel of which the chosen one is lit
// (the language, the graphics quality): one control per choice, its face
// and its label indexed as the choices are numbered.
#pragma once

#include "platform/core/script.h"
#include "platform/ui/widgets.h"

#include <cstdint>
#include <vector>

class ChoiceRow : public ll::Script {
  public:
    std::vector<ll::Ref<ll::Image>> choices;
    std::vector<ll::Ref<ll::Text>> labels;
    ll::Color chosenColor{0.988f, 0.639f, 0.067f, 1};  // amber
    ll::Color otherColor{0.180f, 0.263f, 0.447f, 1};   // navy
    ll::Color chosenTextColor{0.078f, 0.129f, 0.239f, 1};
    ll::Color otherTextColor{1, 1, 1, 1};

    void onStart() override { paint(); }

  protected:
    // The choice to light.
    virtual std::int32_t chosen() const = 0;
    void paint();
    template <class T>
    static void bindRow(ll::ClassBuilder<T>& b) {
        b.field("choices", &ChoiceRow::choices)
            .field("labels", &ChoiceRow::labels)
            .field("chosenColor", &ChoiceRow::chosenColor)
            .field("otherColor", &ChoiceRow::otherColor)
            .field("chosenTextColor", &ChoiceRow::chosenTextColor)
            .field("otherTextColor", &ChoiceRow::otherTextColor);
    }
};
