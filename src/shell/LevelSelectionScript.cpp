#include "shell/LevelSelectionScript.h"

#include "common/Constants.h"
#include "common/PrefKeys.h"
#include "driving/BestTimes.h"
#include "platform/core/prefs.h"
#include "platform/core/scenes.h"
#include "platform/core/strings.h"
#include "platform/ui/widgets.h"

// A tile's "Best" line: the level's best time, once it has one.
static void showBestTime(ll::Object* tile, int track) {
    ll::Object* best = tile ? tile->findChild("Best") : nullptr;
    if (!best) return;
    auto seconds = besttimes::bestSeconds(track);
    best->setActive(seconds.has_value());
    if (auto* t = best->getComponent<ll::Text>(); t && seconds)
        t->text = ll::tr("levels.best", {{"time", besttimes::format(*seconds)}});
}

void LevelSelectionScript::onStart() {
    LC = ll::prefs().getInt(PrefKeys::LevelCompleted, PrefKeys::LevelCompletedDefault);
    ll::Object* buttons = panel.get();
    if (!buttons) return;
    for (std::int32_t i = 0; i < LC && i <= 6; ++i) {
        ll::Object* button = buttons->child(static_cast<std::size_t>(i));
        if (button && button->child(0)) button->child(0)->setActive(false);
    }
    for (std::size_t i = 0; i < 7 && i < buttons->childCount(); ++i)
        showBestTime(buttons->child(i), static_cast<int>(i));
}

void LevelSelectionScript::SelectLevel(int level) {
    ll::prefs().setInt(PrefKeys::SelectedTrack, level - 1);
    if (auto* l = loading.get()) l->setActive(true);
    ll::scenes().loadInBackground(Constants::GAMESCENE);
}

void LevelSelectionScript::bind(ll::ClassBuilder<LevelSelectionScript>& b) {
    b.field("panel", &LevelSelectionScript::panel)
        .field("loading", &LevelSelectionScript::loading)
        .field("LC", &LevelSelectionScript::LC)
        .op("SelectLevel", &LevelSelectionScript::SelectLevel);
}

void CategaryScript::onStart() {
    LC = ll::prefs().getInt(PrefKeys::LevelCompleted, PrefKeys::LevelCompletedDefault);
    ll::Object* button = panel.get();
    if (LC > 7 && button) {
        if (auto* b = button->getComponent<ll::Button>()) b->interactable = true;
        if (button->child(0)) button->child(0)->setActive(false);
        // The open card says what the drive holds, where the lock said how to open it.
        if (ll::Object* note = button->findChild("Subtitle")) note->setActive(true);
    }
    showBestTime(button, 7);
}

void CategaryScript::bind(ll::ClassBuilder<CategaryScript>& b) {
    b.field("panel", &CategaryScript::panel).field("LC", &CategaryScript::LC);
}
