#include "quiz/ReviewRow.h"

#include "quiz/BookmarkToggle.h"

namespace quiz {
namespace {

template <class T>
T* childComponent(ll::Object& row, std::size_t k) {
    return k < row.childCount() ? row.child(k)->getComponent<T>() : nullptr;
}

void setText(ll::Object& row, std::size_t k, const std::string& s) {
    if (auto* t = childComponent<ll::Text>(row, k)) t->text = s;
}

}  // namespace

void fillReviewRow(ll::Object& row, const ReviewItem& item, const ll::Sprite& correctImg,
                   const ll::Sprite& wrongImg) {
    setText(row, 0, item.question);
    setText(row, 1, item.chosen);
    setText(row, 2, item.right);
    if (auto* mark = childComponent<ll::Image>(row, 5)) {
        mark->sprite = item.correct ? correctImg : wrongImg;
        mark->color = item.correct ? kMarkRight : kMarkWrong;
    }
    setText(row, 6, item.explanation);
    if (ll::Object* b = row.findChild("Bookmark"))
        if (auto* toggle = b->getComponent<BookmarkToggle>()) toggle->showFor(item.entry);
    if (row.childCount() > 7) {
        ll::Object* pic = row.child(7);
        pic->setActive(static_cast<bool>(item.picture));
        if (auto* img = pic->getComponent<ll::Image>()) img->sprite = item.picture;
    }
}

}  // namespace quiz
