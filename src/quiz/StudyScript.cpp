#include "quiz/StudyScript.h"

#include "common/Constants.h"
#include "platform/app/engine.h"
#include "platform/core/clone.h"
#include "platform/core/scenes.h"
#include "platform/core/strings.h"
#include "platform/input/input.h"
#include "quiz/BookmarkToggle.h"
#include "quiz/Progress.h"

#include <algorithm>
#include <map>
#include <set>

namespace {

constexpr const char* kBookmarked = "bookmarked";
// Where an entry row's texts start, beside its picture or without one.
constexpr float kTextWithPicture = 156, kTextAlone = 20;
// Between the entries' view and the on-screen keys under it.
constexpr float kKeysGap = 8;

void setChildText(ll::Object& o, const char* name, const std::string& text) {
    if (ll::Object* c = o.findChild(name))
        if (auto* t = c->getComponent<ll::Text>()) t->text = text;
}

}  // namespace

void StudyScript::onStart() {
    load();
    buildFilters();
    if (auto* field = search.get()) {
        ll::Ref<ll::Component> me = ref();
        field->onValueChanged.add([me](const std::string&) {
            if (auto* c = me.get()) static_cast<StudyScript*>(c)->refresh();
        });
    }
    refresh();
    fitEntries();
    // The keys of the language on screen come first.
    if (ll::strings().language() == "hi") SwitchKeys();
    // Another language: the same entries in its words.
    ll::strings().whenChanged(*this, [this] {
        load();
        if (ll::Object* list = filterList.get())
            for (std::size_t k = 0; k < list->childCount(); ++k) list->child(k)->destroy();
        buildFilters();
        refresh();
    });
}

void StudyScript::load() {
    quiz::loadBank(builtInBank, bank_);
    const std::string& language = ll::strings().language();
    quiz::BankTables other;
    quiz::loadBankIn(builtInBank, language == "hi" ? "en" : "hi", other);
    index_ = std::make_unique<quiz::StudyIndex>(bank_, other);
    pictures_ = quiz::pictureTable(bank_.sign, ll::Engine::current().assetDir());
    topics_ = quiz::readTopics(topicIndex);
}

void StudyScript::buildFilters() {
    ll::Object* list = filterList.get();
    ll::Object* tmpl = filterTemplate.get();
    if (!list || !tmpl) return;
    std::vector<std::string> labels = {ll::tr("study.allTopics")};
    for (const auto& t : topics_) labels.push_back(t.name);
    labels.push_back(ll::tr("exam.bookmarked"));
    ll::Ref<ll::Component> me = ref();
    // One column, or portraitFilterColumns of them in the portrait layout.
    auto slot = [&](bool portrait, std::size_t i) {
        const int cols = std::max(1, portrait ? portraitFilterColumns : 1);
        const ll::Vec2 size = tmpl->rect().sizeDelta;
        return ll::Vec2{static_cast<float>(static_cast<int>(i) % cols) * (size.x + filterGap),
                        static_cast<float>(static_cast<int>(i) / cols) * (size.y + filterGap)};
    };
    for (std::size_t i = 0; i < labels.size(); ++i) {
        ll::Object* b = ll::instantiate(*tmpl, *list);
        b->setName("SetFilter:" + std::to_string(i));
        ll::inEachLayout([&](bool portrait) {
            ll::RectTransform& r = b->rectFor(portrait);
            r.anchorMin = r.anchorMax = {0, 0};
            r.pivot = {0, 0};
            r.anchoredPosition = slot(portrait, i);
        });
        b->setActive(true);
        setChildText(*b, "Label", labels[i]);
        if (auto* button = b->getComponent<ll::Button>())
            button->onClick.add([me, i] {
                if (auto* c = me.get())
                    static_cast<StudyScript*>(c)->SetFilter(static_cast<int>(i));
            });
    }
    if (list->hasRect() && !labels.empty())
        ll::inEachLayout([&](bool portrait) {
            list->rectFor(portrait).sizeDelta.y =
                slot(portrait, labels.size() - 1).y + tmpl->rect().sizeDelta.y + filterGap;
        });
}

void StudyScript::SetFilter(int which) {
    if (which <= 0)
        filter.clear();
    else if (static_cast<std::size_t>(which) <= topics_.size())
        filter = topics_[static_cast<std::size_t>(which - 1)].id;
    else
        filter = kBookmarked;
    refresh();
}

void StudyScript::refresh() {
    const std::string query = search.get() ? search.get()->text : std::string();
    std::set<std::string> marks;
    if (filter == kBookmarked) marks = quiz::bookmarks();
    shown_ = index_ ? index_->search(query,
                                     [&](std::int32_t pos) {
                                         const auto i = static_cast<std::size_t>(pos);
                                         if (filter.empty()) return true;
                                         if (filter == kBookmarked)
                                             return marks.count(bank_.id[i]) > 0;
                                         return bank_.topic[i] == filter;
                                     })
                    : std::vector<std::int32_t>{};

    // The chosen filter stands out.
    if (ll::Object* list = filterList.get()) {
        std::size_t chosen = 0;
        if (filter == kBookmarked)
            chosen = topics_.size() + 1;
        else
            for (std::size_t t = 0; t < topics_.size(); ++t)
                if (topics_[t].id == filter) chosen = t + 1;
        for (std::size_t k = 0; k < list->childCount(); ++k)
            if (auto* img = list->child(k)->getComponent<ll::Image>())
                img->color = k == chosen ? chosenColor : filterColor;
    }
    // The view starts again at the top of what is shown now.
    if (auto* list = entries.get())
        if (ll::Object* view = list->object().parent())
            if (auto* scroll = view->getComponent<ll::ScrollRect>()) {
                if (auto* bar = scroll->verticalScrollbar.get()) bar->setValue(0);
                scroll->scrollTo(0);
            }
    showEntries();
}

void StudyScript::bookmarkChanged(std::string id, bool on) {
    if (filter != kBookmarked || on) return;
    std::erase_if(shown_,
                  [&](std::int32_t pos) { return bank_.id[static_cast<std::size_t>(pos)] == id; });
    auto* list = entries.get();
    ll::Object* view = list ? list->object().parent() : nullptr;
    auto* scroll = view ? view->getComponent<ll::ScrollRect>() : nullptr;
    const float offset = list ? -list->object().rect().anchoredPosition.y : 0;
    showEntries();
    // The rows under it move up one; the view stays where it stood, unless
    // the shorter list now ends above it.
    if (scroll) {
        const float over = scroll->overflow();
        const float to = over > 0 ? std::clamp(offset, 0.0f, over) / over : 0.0f;
        if (auto* bar = scroll->verticalScrollbar.get()) bar->setValue(to);
        scroll->scrollTo(to);
    }
}

void StudyScript::showEntries() {
    shownIds.clear();
    for (std::int32_t pos : shown_) shownIds.push_back(bank_.id[static_cast<std::size_t>(pos)]);
    if (auto* t = countText.get()) {
        // No bookmarks at all is no fault of the words typed.
        const bool noMarks = filter == kBookmarked && quiz::bookmarks().empty();
        t->text = !shown_.empty()
                      ? ll::tr("study.count", {{"count", std::to_string(shown_.size())}})
                  : noMarks ? ll::tr("study.noBookmarks")
                            : ll::tr("study.noMatch");
    }

    std::map<std::string, std::string> topicNames;
    for (const auto& t : topics_) topicNames[t.id] = t.name;
    if (auto* list = entries.get()) {
        list->setItems(shown_.size(), [this, topicNames](ll::Object& row, std::size_t item) {
            if (item >= shown_.size()) return;
            const auto i = static_cast<std::size_t>(shown_[item]);
            row.setName("Entry:" + std::to_string(item));
            setChildText(row, "Question", bank_.Question[i]);
            setChildText(row, "Answer", ll::tr("study.answer", {{"answer", bank_.answer[i]}}));
            setChildText(row, "Explanation", bank_.explanation[i]);
            auto topic = topicNames.find(bank_.topic[i]);
            setChildText(row, "Topic", topic == topicNames.end() ? std::string() : topic->second);
            // The texts take the room of a picture the entry does not have.
            const bool has = i < pictures_.size() && pictures_[i];
            if (ll::Object* pic = row.findChild("Sign")) {
                pic->setActive(has);
                if (auto* img = pic->getComponent<ll::Image>())
                    img->sprite = has ? pictures_[i] : ll::Sprite{};
            }
            for (const char* name : {"Question", "Answer", "Explanation", "Topic"})
                if (ll::Object* t = row.findChild(name); t && t->hasRect())
                    ll::inEachLayout([&](bool portrait) {
                        ll::RectTransform& r = t->rectFor(portrait);
                        const float right = r.anchoredPosition.x + r.sizeDelta.x;
                        r.anchoredPosition.x = has ? kTextWithPicture : kTextAlone;
                        r.sizeDelta.x = right - r.anchoredPosition.x;
                    });
            if (ll::Object* b = row.findChild("Bookmark"))
                if (auto* toggle = b->getComponent<BookmarkToggle>()) {
                    toggle->showFor(bank_.id[i]);
                    // Rows are reused for other entries: the toggle says which it stood for.
                    if (toggle->onChanged.size() == 0) {
                        ll::Ref<ll::Component> me = ref();
                        ll::Ref<ll::Component> mark = toggle->ref();
                        toggle->onChanged.add([me, mark](bool on) {
                            auto* c = me.get();
                            auto* t = mark.get();
                            if (c && t)
                                static_cast<StudyScript*>(c)->bookmarkChanged(
                                    static_cast<BookmarkToggle*>(t)->entry, on);
                        });
                    }
                }
        });
    }
}

void StudyScript::Keys() {
    if (ll::Object* k = keys.get()) k->setActive(!k->activeSelf());
    fitEntries();
}

namespace {
// Makes a rect `by` units shorter (taller when negative), its top where it was.
void shorten(ll::Object& o, float by) {
    ll::RectTransform& r = o.rect();
    r.sizeDelta.y -= by;
    r.anchoredPosition.y -= r.pivot.y * by;
}
}  // namespace

void StudyScript::fitEntries() {
    auto* list = entries.get();
    ll::Object* view = list ? list->object().parent() : nullptr;
    ll::Object* k = keys.get();
    auto* scroll = view ? view->getComponent<ll::ScrollRect>() : nullptr;
    if (!view || !view->hasRect() || !k || !k->hasRect() || !scroll) return;
    ll::Object* bar = scroll->verticalScrollbar ? &scroll->verticalScrollbar->object() : nullptr;
    auto both = [&](float by) {
        shorten(*view, by);
        // A bar stretched along the view follows it by itself.
        if (bar && bar->hasRect() && bar->parent() == view &&
            bar->rect().anchorMin.y == bar->rect().anchorMax.y)
            shorten(*bar, by);
    };
    const float position = scroll->position();
    // The last cut is undone in the layout it was made in.
    const bool portrait = ll::portraitLayout();
    ll::setPortraitLayout(cutPortrait_);
    both(-keysCut_);
    ll::setPortraitLayout(portrait);
    keysCut_ = 0;
    if (k->activeSelf()) {
        const ll::Rect v = ll::layoutRect(*view), under = ll::layoutRect(*k);
        const float overlap = v.y + v.h - under.y + kKeysGap;
        if (overlap > 0 && overlap < v.h) {
            both(overlap);
            keysCut_ = overlap;
            cutPortrait_ = ll::portraitLayout();
        }
    }
    scroll->scrollTo(position);
}

void StudyScript::SwitchKeys() {
    ll::Object* k = keys.get();
    ll::Object* latin = k ? k->findChild("Latin") : nullptr;
    ll::Object* hindi = k ? k->findChild("Devanagari") : nullptr;
    if (!latin || !hindi) return;
    const bool toHindi = latin->activeSelf();
    latin->setActive(!toHindi);
    hindi->setActive(toHindi);
}

void StudyScript::typeKey(std::string key) {
    if (auto* field = search.get()) field->type(key == "space" ? " " : key);
}

void StudyScript::backSpace() {
    if (auto* field = search.get()) field->backspace();
}

void StudyScript::clearSearch() {
    if (auto* field = search.get()) field->setText("");
}

void StudyScript::onUpdate() {
    // A screen turned since the entries' view was fitted to the keys.
    if (keysCut_ != 0 && cutPortrait_ != ll::portraitLayout()) fitEntries();
    if (!ll::input().backKeyDown()) return;
    if (ll::Object* k = keys.get(); k && k->activeSelf()) {
        k->setActive(false);
        fitEntries();
    } else
        home();
}

void StudyScript::home() {
    ll::scenes().load(Constants::HOMESCENE);
}

void StudyScript::bind(ll::ClassBuilder<StudyScript>& b) {
    b.field("builtInBank", &StudyScript::builtInBank)
        .field("topicIndex", &StudyScript::topicIndex)
        .field("search", &StudyScript::search)
        .field("entries", &StudyScript::entries)
        .field("countText", &StudyScript::countText)
        .field("filterList", &StudyScript::filterList)
        .field("filterTemplate", &StudyScript::filterTemplate)
        .field("keys", &StudyScript::keys)
        .field("filterColor", &StudyScript::filterColor)
        .field("chosenColor", &StudyScript::chosenColor)
        .field("filterGap", &StudyScript::filterGap)
        .field("portraitFilterColumns", &StudyScript::portraitFilterColumns)
        .field("filter", &StudyScript::filter)
        .field("shownIds", &StudyScript::shownIds)
        .op("home", &StudyScript::home)
        .op("SetFilter", &StudyScript::SetFilter)
        .op("Keys", &StudyScript::Keys)
        .op("SwitchKeys", &StudyScript::SwitchKeys)
        .op("typeKey", &StudyScript::typeKey)
        .op("backSpace", &StudyScript::backSpace)
        .op("clearSearch", &StudyScript::clearSearch)
        .op("refresh", &StudyScript::refresh);
}
