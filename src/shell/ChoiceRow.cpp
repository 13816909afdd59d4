#include "shell/ChoiceRow.h"

void ChoiceRow::paint() {
    std::int32_t now = chosen();
    for (std::size_t i = 0; i < choices.size(); ++i)
        if (auto* img = choices[i].get())
            img->color = static_cast<std::int32_t>(i) == now ? chosenColor : otherColor;
    for (std::size_t i = 0; i < labels.size(); ++i)
        if (auto* t = labels[i].get())
            t->color = static_cast<std::int32_t>(i) == now ? chosenTextColor : otherTextColor;
}
