// One row of a review list, shared by the practice test and the exam
// screen. Children by index: 0 the question, 1 the chosen answer, 2 the
// right answer, 3 and 4 their captions (laid out, not written), 5 the
// verdict mark, 6 the explanation, 7 the sign picture. A row laid out with
// only the first six children shows no explanation or picture. A child
// named "Bookmark" (a BookmarkToggle) keeps or drops the entry's bookmark.
#pragma once

#include "platform/core/object.h"
#include "platform/ui/widgets.h"

#include <string>

namespace quiz {

struct ReviewItem {
    std::string question;
    std::string chosen;
    std::string right;
    std::string explanation;
    ll::Sprite picture;  // empty: the picture is hidden
    bool correct = false;
    std::string entry;  // the entry's lasting id
};

inline const ll::Color kMarkRight{0, 0.8f, 0, 1};
inline const ll::Color kMarkWrong{1, 0, 0, 1};

void fillReviewRow(ll::Object& row, const ReviewItem& item, const ll::Sprite& correctImg,
                   const ll::Sprite& wrongImg);

}  // namespace quiz
