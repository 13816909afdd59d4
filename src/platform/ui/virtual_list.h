// A long list in a scroll view, built only where it shows.
//
// Sits on the scroll view's content object. Given a number of items and a
// function that fills a row for an item, it keeps copies of `itemTemplate`
// only for the items inside the view (and one beyond each edge), stacked top
// down `spacing` apart, and re-fills them as the view scrolls. The content is
// sized for every item, so the scroll view and its bar behave as if all rows
// were there. Rows out of view are kept hidden for reuse.
#pragma once

#include "platform/core/object.h"
#include "platform/core/reflect.h"

#include <cstddef>
#include <functional>
#include <vector>

namespace ll {

class VirtualList : public Component {
  public:
    static constexpr const char* kTypeName = "VirtualList";
    Ref<Object> itemTemplate;  // laid out hidden, outside the content
    float spacing = 8;

    using Fill = std::function<void(Object& row, std::size_t item)>;
    // Builds the rows in view at once, so they exist before the list shows.
    void setItems(std::size_t count, Fill fill);
    std::size_t itemCount() const { return count_; }
    // The item a row shows, or -1 for a row kept for reuse.
    long long itemOf(const Object& row) const;

    void onLateUpdate() override;
    static void bind(ClassBuilder<VirtualList>& b);

  private:
    struct Row {
        Ref<Object> object;
        std::size_t item = 0;
        bool used = false;
    };
    void refresh(bool force);
    std::size_t count_ = 0;
    Fill fill_;
    std::vector<Row> rows_;
    float shownOffset_ = -1, shownHeight_ = -1;
    bool shownPortrait_ = false;  // the layout the rows were placed in
};

}  // namespace ll
