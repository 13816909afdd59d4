#include "platform/ui/virtual_list.h"

#include "platform/core/clone.h"
#include "platform/ui/widgets.h"

#include <algorithm>
#include <cmath>

namespace ll {

void VirtualList::setItems(std::size_t count, Fill fill) {
    count_ = count;
    fill_ = std::move(fill);
    refresh(true);
}

long long VirtualList::itemOf(const Object& row) const {
    for (auto& r : rows_)
        if (r.object.get() == &row) return r.used ? static_cast<long long>(r.item) : -1;
    return -1;
}

void VirtualList::onLateUpdate() {
    refresh(false);
}

void VirtualList::refresh(bool force) {
    Object* tpl = itemTemplate.get();
    Object& content = object();
    if (!tpl || !tpl->hasRect() || !content.hasRect()) return;
    // A screen turned to the other layout places every row again in it.
    if (portraitLayout() != shownPortrait_) force = true;
    shownPortrait_ = portraitLayout();
    const float rowHeight = tpl->rect().sizeDelta.y;
    const float step = std::max(1.0f, rowHeight + spacing);
    content.rect().sizeDelta.y = count_ == 0 ? 0 : static_cast<float>(count_) * step - spacing;

    // The view is the content's parent (the scroll view clips to it).
    const Object* view = content.parent() ? content.parent() : &content;
    const float viewHeight = layoutRect(*view).h;
    const float offset = std::max(0.0f, -content.rect().anchoredPosition.y);
    if (!force && offset == shownOffset_ && viewHeight == shownHeight_) return;
    shownOffset_ = offset;
    shownHeight_ = viewHeight;

    std::size_t first = static_cast<std::size_t>(std::max(0.0f, std::floor(offset / step) - 1));
    std::size_t last = std::min<std::size_t>(
        count_, static_cast<std::size_t>(std::ceil((offset + viewHeight) / step)) + 1);
    if (first > last) first = last;

    std::erase_if(rows_, [](const Row& r) { return !r.object.get(); });
    // Rows already showing an item in range keep it; the others are free.
    std::vector<bool> covered(last - first, false);
    for (auto& r : rows_) {
        if (force || !r.used || r.item < first || r.item >= last)
            r.used = false;
        else
            covered[r.item - first] = true;
    }
    std::size_t freeAt = 0;
    for (std::size_t item = first; item < last; ++item) {
        if (covered[item - first]) continue;
        while (freeAt < rows_.size() && rows_[freeAt].used) ++freeAt;
        if (freeAt == rows_.size()) rows_.push_back({instantiate(*tpl, content)->ref(), 0, false});
        Row& r = rows_[freeAt];
        r.used = true;
        r.item = item;
        Object* o = r.object.get();
        o->rect().anchoredPosition.y = static_cast<float>(item) * step;
        if (fill_) fill_(*o, item);
        o->setActive(true);
    }
    for (auto& r : rows_)
        if (!r.used) r.object.get()->setActive(false);
}

void VirtualList::bind(ClassBuilder<VirtualList>& b) {
    b.field("itemTemplate", &VirtualList::itemTemplate).field("spacing", &VirtualList::spacing);
}

}  // namespace ll
