#include "quiz/SignPageScript.h"

#include "platform/app/engine.h"
#include "platform/core/log.h"
#include "platform/core/scene_loader.h"
#include "platform/core/strings.h"
#include "platform/ui/widgets.h"
#include "quiz/BankFile.h"

#include <algorithm>

namespace {

// A platform component made through the registry, so that it carries its
// class name like the ones of the scene files.
template <class T>
T* add(ll::Object& o) {
    const ll::ClassInfo* info = ll::Registry::instance().find(T::kTypeName);
    return static_cast<T*>(o.addComponent(info->make()));
}

}  // namespace

void SignPageScript::onCreate() {
    build();
    // A page already built is built again in the new language.
    ll::strings().whenChanged(*this, [this] {
        if (ll::Object* g = grid.get())
            for (std::size_t i = 0; i < g->childCount(); ++i) g->child(i)->destroy();
        build();
    });
}

void SignPageScript::build() {
    ll::Object* g = grid.get();
    if (!g) return;
    const std::string& assets = ll::Engine::current().assetDir();
    auto text = quiz::readLocalizedJsonAsset(assets, signIndex);
    auto index = text ? ll::parseJson(*text, nullptr, false) : std::nullopt;
    if (!index || !index->is_object() || !index->contains("signs") ||
        !(*index)["signs"].is_array()) {
        ll::logError("The sign index '" + signIndex + "' cannot be read");
        return;
    }
    // The cells' geometry in one layout: the grid's width over its columns.
    struct Cells {
        int cols;
        float w, picture;
    };
    auto cells = [&](bool portrait) {
        const int cols = std::max(1, portrait ? portraitColumns : columns);
        const float width = g->rect().sizeDelta.x;
        const float w = (width - spacing * static_cast<float>(cols - 1)) / static_cast<float>(cols);
        return Cells{cols, w, std::min(w - 32, cellHeight - 96)};
    };
    auto place = [](ll::Object& o, bool portrait, ll::Vec2 pos, ll::Vec2 size) {
        ll::RectTransform& r = o.rectFor(portrait);
        r.anchorMin = r.anchorMax = {0, 0};
        r.pivot = {0, 0};
        r.anchoredPosition = pos;
        r.sizeDelta = size;
    };
    int n = 0;
    for (const ll::Json& s : (*index)["signs"]) {
        if (!s.is_object() || s.value("group", "") != group) continue;
        const std::string id = s.value("id", "");
        const std::string name = s.value("name", id);
        const std::string sprite = "signs/" + group + "/" + id;
        if (id.empty() || ll::findAssetFile(assets, sprite, "picture").empty()) {
            ll::logInfo("Sign '" + sprite + "' has no picture; left off its page");
            continue;
        }
        ll::Object& cell = *g->addChild(id);
        auto* card = add<ll::Image>(cell);
        card->sprite.name = "ui/panel";
        card->color = cardColor;
        if (auto* button = add<ll::Button>(cell)) {
            ll::Ref<SignDetail> d = detail;
            const std::string meaning = s.value("meaning", ""), action = s.value("action", "");
            button->onClick.add([d, sprite, name, meaning, action] {
                if (auto* p = d.get()) p->Show(sprite, name, meaning, action);
            });
        }
        ll::Object& pic = *cell.addChild("Picture");
        auto* img = add<ll::Image>(pic);
        img->sprite.name = sprite;
        img->preserveAspect = true;
        img->raycastTarget = false;
        ll::Object& label = *cell.addChild("Name");
        auto* t = add<ll::Text>(label);
        t->text = name;
        t->color = nameColor;
        t->fontSize = 22;
        t->portraitFontSize = 28;
        t->bold = true;
        ll::inEachLayout([&](bool portrait) {
            const Cells c = cells(portrait);
            place(cell, portrait,
                  {static_cast<float>(n % c.cols) * (c.w + spacing),
                   static_cast<float>(n / c.cols) * (cellHeight + spacing)},
                  {c.w, cellHeight});
            place(pic, portrait, {(c.w - c.picture) / 2, 16}, {c.picture, c.picture});
            place(label, portrait, {12, c.picture + 24}, {c.w - 24, cellHeight - c.picture - 32});
        });
        ++n;
    }
    count_ = n;
    ll::inEachLayout([&](bool portrait) {
        const int cols = cells(portrait).cols;
        const int rows = (n + cols - 1) / cols;
        g->rectFor(portrait).sizeDelta.y =
            rows == 0 ? 0 : static_cast<float>(rows) * (cellHeight + spacing) - spacing;
    });
}

void SignPageScript::bind(ll::ClassBuilder<SignPageScript>& b) {
    b.field("group", &SignPageScript::group)
        .field("signIndex", &SignPageScript::signIndex)
        .field("grid", &SignPageScript::grid)
        .field("detail", &SignPageScript::detail)
        .field("columns", &SignPageScript::columns)
        .field("portraitColumns", &SignPageScript::portraitColumns)
        .field("cellHeight", &SignPageScript::cellHeight)
        .field("spacing", &SignPageScript::spacing)
        .field("cardColor", &SignPageScript::cardColor)
        .field("nameColor", &SignPageScript::nameColor)
        .property("signCount", &SignPageScript::signCount);
}
