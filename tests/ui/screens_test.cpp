// Every screen a learner reaches from home, laid out on phones held upright:
// no control outside the screen or over another, tap targets of at least
// 48 device-independent pixels, and no text under 14 of them.
#include "platform/app/engine.h"
#include "platform/core/scenes.h"
#include "platform/ui/widgets.h"
#include "support/test_app.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

struct Screen {
    const char* name;
    std::vector<std::string> clicks;  // from the home screen
    int answers = 0;                  // then this many answers (first option, Next)
};

// Shown: active and laid out in this layout, as every parent is.
bool shown(const ll::Object& o) {
    for (const ll::Object* p = &o; p; p = p->parent())
        if (!p->activeSelf() || !p->shownInLayout()) return false;
    return true;
}

const ll::Object* scrollViewAbove(const ll::Object& o) {
    for (const ll::Object* p = o.parent(); p; p = p->parent())
        if (p->getComponent<ll::ScrollRect>()) return p;
    return nullptr;
}

bool within(const ll::Rect& inner, const ll::Rect& outer) {
    const float e = 0.5f;
    return inner.x >= outer.x - e && inner.y >= outer.y - e &&
           inner.x + inner.w <= outer.x + outer.w + e && inner.y + inner.h <= outer.y + outer.h + e;
}

bool overlap(const ll::Rect& a, const ll::Rect& b) {
    const float e = 0.5f;
    return a.x + e < b.x + b.w && b.x + e < a.x + a.w && a.y + e < b.y + b.h && b.y + e < a.y + a.h;
}

bool isAncestor(const ll::Object* a, const ll::Object* b) {
    for (const ll::Object* p = b->parent(); p; p = p->parent())
        if (p == a) return true;
    return false;
}

bool keyOfAKeypad(const ll::Object& o) {
    if (!o.parent()) return false;
    int controls = 0;
    for (const auto& c : o.parent()->children())
        if (c->getComponent<ll::Selectable>()) ++controls;
    return controls >= 10;
}

std::string str(const ll::Rect& r) {
    std::ostringstream s;
    s << "[" << r.x << "," << r.y << "," << r.w << "," << r.h << "]";
    return s.str();
}

// The faults of the screen shown now, laid out for a screen of w × h pixels.
std::vector<std::string> faults(lltest::TestApp& app, int w, int h) {
    ll::Engine& engine = *app.engine;
    // Turned to this screen for a few frames, as a player sets its frame each frame.
    ll::setUiFrame(ll::uiFrameFor(w, h, ll::hasPortraitLayout(engine.scenes())));
    app.step(2);
    const ll::UiFrame& f = ll::uiFrame();
    std::vector<std::string> out;
    if (!f.portrait) {
        out.push_back("no portrait layout");
        return out;
    }
    const ll::Rect screen{0, 0, f.size.x, f.size.y};
    const float minTap = 48 * f.size.x / static_cast<float>(w);  // 48 dp in units
    const float minText = 14 * f.size.x / 360;                   // 14 dp on the narrowest phone
    std::vector<std::pair<const ll::Object*, ll::Rect>> controls;
    for (ll::Object* canvas : ll::canvasesInOrder(engine.scenes())) {
        if (!shown(*canvas)) continue;
        ll::forEachObject(*canvas, [&](ll::Object& o) {
            if (!shown(o) || !o.hasRect()) return;
            const ll::Rect r = ll::layoutRect(o);
            const ll::Object* view = scrollViewAbove(o);
            // In a scrolling list only what is in view must be on the screen.
            const ll::Rect area = view ? ll::layoutRect(*view) : screen;
            if (auto* t = o.getComponent<ll::Text>(); t && t->enabled() && !t->text.empty()) {
                const float size = t->portraitFontSize > 0 ? t->portraitFontSize : t->fontSize;
                if (size < minText) out.push_back(o.path() + ": text of " + std::to_string(size));
            }
            // A backdrop over the whole screen (a card opened over a page)
            // takes every press: what lies under it is out of reach.
            if (auto* g = o.getComponent<ll::Graphic>();
                g && g->enabled() && g->raycastTarget && within(screen, r))
                controls.clear();
            auto* c = o.getComponent<ll::Selectable>();
            if (!c || !c->enabled() || dynamic_cast<ll::Scrollbar*>(c)) return;
            if (view && !overlap(r, area)) return;  // scrolled out of view
            // What a scroll view shows of it: the view clips the rest.
            const ll::Rect seen =
                view ? ll::Rect{r.x, std::max(r.y, area.y), r.w,
                                std::min(r.y + r.h, area.y + area.h) - std::max(r.y, area.y)}
                     : r;
            if (view ? r.x < area.x - 0.5f || r.x + r.w > area.x + area.w + 0.5f
                     : !within(r, screen))
                out.push_back(o.path() + " " + str(r) + " off the screen");
            // A key of a keypad (a row of ten and more) may be as narrow as
            // a phone's own keyboard's, 32 dp; any other control is 48 dp each way.
            const float minWidth = keyOfAKeypad(o) ? minTap * 2 / 3 : minTap;
            if (r.w < minWidth - 0.5f || r.h < minTap - 0.5f)
                out.push_back(o.path() + " " + str(r) + " smaller than 48 dp");
            for (const auto& [other, rr] : controls)
                if (!isAncestor(other, &o) && overlap(seen, rr))
                    out.push_back(o.path() + " " + str(seen) + " over " + other->path() + " " +
                                  str(rr));
            controls.push_back({&o, seen});
        });
    }
    return out;
}

class Screens : public ::testing::Test {
  protected:
    void TearDown() override { ll::setUiFrame({}); }
};

}  // namespace

TEST_F(Screens, EveryScreenUprightKeepsItsControlsOnTheScreenApartAndLargeEnough) {
    const Screen screens[] = {
        {"home", {}},
        {"settings", {"Settings"}},
        {"practice test", {"LLTest"}},
        {"practice test review", {"LLTest"}, 20},
        {"exam menu", {"TimedExam"}},
        {"exam", {"TimedExam", "presetCard:0"}},
        {"practice round", {"TimedExam", "topicCard:0"}, 1},
        {"exam review", {"TimedExam", "presetCard:2"}, 10},
        {"study", {"Study"}},
        {"study with its keys", {"Study", "Keys"}},
        {"study with Hindi keys", {"Study", "Keys", "keys/Latin/SwitchKeys"}},
        {"progress", {"Progress"}},
        {"lookup", {"RTOtosearch"}},
        {"lookup's recent numbers", {"RTOtosearch", "recentBtn"}},
        {"exit", {"Exit"}},
        {"rating", {"Exit", "ShowRate"}},
        {"driving menu", {"StartBtn"}},
        {"driving levels", {"StartBtn", "CategaryPracticBtn"}},
        {"road-sign groups", {"StartBtn", "CategarySignsBtn"}},
        {"a road-sign page", {"StartBtn", "CategarySignsBtn", "mandatorySignsBtn"}},
        {"a sign's card",
         {"StartBtn", "CategarySignsBtn", "cautonarySignsBtn",
          "cautonarySignsPanel/Content/Grid/*"}},
    };
    const std::pair<int, int> sizes[] = {{360, 640}, {412, 915}};
    for (const Screen& s : screens) {
        lltest::TestApp app({.settings = lltest::unansweredLookup()});
        app.goHome();
        for (std::string c : s.clicks) {
            if (c.ends_with("/*"))  // the first child of
                c = c.substr(0, c.size() - 1) +
                    app.get(c.substr(0, c.size() - 2))["children"][0].get<std::string>();
            app.click(c);
            app.wait(1.0);
        }
        for (int k = 0; k < s.answers; ++k) {
            app.click("check:Option1Text");
            app.step(2);
            if (app.tryCmd({{"cmd", "find"}, {"name", "next"}})["objects"].size() &&
                app.active("next"))
                app.click("next");
            app.step(2);
        }
        for (auto [w, h] : sizes) {
            for (const std::string& f : faults(app, w, h))
                ADD_FAILURE() << s.name << " at " << w << "x" << h << ": " << f;
        }
    }
}
