#include "lookup/GridResize.h"

#include "lookup/API.h"
#include "platform/ui/virtual_list.h"
#include "platform/ui/widgets.h"

void GridResize::onStart() {
    ll::Object& self = object();
    if (auto* button = self.getComponent<ll::Button>()) {
        ll::Ref<ll::Component> me = ref();
        button->onClick.add([me] {
            if (auto* c = me.get()) static_cast<GridResize*>(c)->change();
        });
    }
    ll::Object* parent = self.parent();
    if (!parent || !self.hasRect()) return;
    // A virtual list places and sizes its rows itself.
    if (parent->getComponent<ll::VirtualList>()) return;
    std::size_t index = 0;
    for (std::size_t k = 0; k < parent->childCount(); ++k)
        if (parent->child(k) == &self) index = k;
    ll::inEachLayout([&](bool portrait) {
        const float step = self.rect().sizeDelta.y + kGap;
        self.rectFor(portrait).anchoredPosition.y = static_cast<float>(index) * step;
        const float needed = static_cast<float>(parent->childCount()) * step;
        if (parent->hasRect() && parent->rect().sizeDelta.y < needed)
            parent->rectFor(portrait).sizeDelta.y = needed;
    });
}

void GridResize::change() {
    ll::Object& self = object();
    if (self.childCount() == 0) return;
    auto* name = self.child(0)->getComponent<ll::Text>();
    if (!name) return;
    if (auto* api = API::apiinstance.get()) api->buttone(*name);
}

void GridResize::bind(ll::ClassBuilder<GridResize>& b) {
    b.op("change", &GridResize::change);
}
