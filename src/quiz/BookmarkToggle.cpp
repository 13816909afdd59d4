#include "quiz/BookmarkToggle.h"

#include "platform/core/strings.h"
#include "quiz/Progress.h"

void BookmarkToggle::onStart() {
    if (!listening_)
        if (auto* button = object().getComponent<ll::Button>()) {
            listening_ = true;
            ll::Ref<ll::Component> me = ref();
            button->onClick.add([me] {
                if (auto* c = me.get()) static_cast<BookmarkToggle*>(c)->toggle();
            });
        }
    show();
}

void BookmarkToggle::showFor(const std::string& id) {
    entry = id;
    isOn = quiz::isBookmarked(id);
    object().setActive(!id.empty());
    show();
}

void BookmarkToggle::toggle() {
    if (entry.empty()) return;
    // Shown as kept only once it is.
    const bool kept = quiz::setBookmark(entry, !isOn);
    if (kept) isOn = !isOn;
    show();
    if (kept) onChanged.invoke(isOn);
}

void BookmarkToggle::show() {
    if (!label)
        if (ll::Object* l = object().findChild("Label"))
            if (auto* t = l->getComponent<ll::Text>()) label = t->selfRef<ll::Text>();
    if (auto* t = label.get()) t->text = ll::tr(isOn ? "quiz.bookmarked" : "quiz.bookmark");
}

void BookmarkToggle::bind(ll::ClassBuilder<BookmarkToggle>& b) {
    b.field("entry", &BookmarkToggle::entry)
        .field("label", &BookmarkToggle::label)
        .field("isOn", &BookmarkToggle::isOn)
        .op("toggle", &BookmarkToggle::toggle);
}
