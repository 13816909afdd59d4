#include "driving/Results.h"

#include "common/Constants.h"
#include "common/PrefKeys.h"
#include "driving/BestTimes.h"
#include "driving/ExamRecord.h"
#include "monetization/AdsManager.h"
#include "monetization/FirebaseManager.h"
#include "monetization/OurAppBannerScript.h"
#include "platform/app/app.h"
#include "platform/core/log.h"
#include "platform/core/prefs.h"
#include "platform/core/scenes.h"
#include "platform/core/strings.h"
#include "platform/core/time.h"
#include "platform/input/input.h"
#include "platform/ui/widgets.h"
#include "shell/RateUsScript.h"

#include <fmt/format.h>

namespace {

std::string seconds(float s) {
    return fmt::format("{:.1f}", s);
}

std::string placeText(const std::string& key) {
    return key.empty() ? std::string() : ll::tr(key);
}

void goHomeWithAd() {
    ll::scenes().load(Constants::HOMESCENE);
    if (auto* ads = AdsManager::adsManager.get()) ads->ShowRotationPolicyInterstitialAd();
}
}  // namespace

void recordLevelCompleted() {
    auto& prefs = ll::prefs();
    const std::int32_t count =
        prefs.getInt(PrefKeys::LevelCompleted, PrefKeys::LevelCompletedDefault);
    const std::int32_t track = prefs.getInt(PrefKeys::SelectedTrack);
    // 64-bit sum: a stored INT32_MAX must not overflow the comparison.
    if (static_cast<long long>(track) + 1 >= count && count <= 8)
        prefs.setInt(PrefKeys::LevelCompleted, count + 1);
}

void showExamMap(ll::Object* map) {
    if (!map) return;
    const ExamRecord& r = examRecord();
    auto* picture = map->getComponent<ll::Image>();
    auto* lines = map->getComponent<ll::Lines>();
    // No drive judged (the screen opened on its own): nothing to show.
    map->setActive(!r.map.sprite.empty());
    if (picture) picture->sprite = ll::Sprite{r.map.sprite};
    if (!lines) return;
    lines->clear();
    const ll::Color forward{0.988f, 0.639f, 0.067f, 1}, backward{0.247f, 0.655f, 0.961f, 1};
    // The path in runs of one gear; a run joins the next so the line is unbroken.
    ll::Lines::Stroke run;
    bool reverse = false;
    for (const ExamPathPoint& p : r.path) {
        if (!run.points.empty() && p.reverse != reverse) {
            lines->strokes.push_back(run);
            run.points = {run.points.back()};
        }
        reverse = p.reverse;
        run.color = reverse ? backward : forward;
        run.width = 4;
        run.points.push_back(r.map.share(p.at));
    }
    if (run.points.size() > 1) lines->strokes.push_back(run);
    // Outlined so each shows on the picture's grass, paint and road alike.
    for (const ExamFault& f : r.faults) {
        ll::Lines::Dot d;
        d.at = r.map.share(f.at);
        d.radius = f.major ? 11 : 8;
        d.color =
            f.major ? ll::Color{0.902f, 0.224f, 0.275f, 1} : ll::Color{0.988f, 0.820f, 0.4f, 1};
        d.ring = {0.078f, 0.129f, 0.239f, 1};
        d.ringWidth = 3;
        lines->dots.push_back(d);
    }
}

// ---- intro popup ------------------------------------------------------------

void LevelPopUpScript::onStart() {
    ll::time().setTimeScale(0);
    const int track = ll::prefs().getInt(PrefKeys::SelectedTrack);
    if (track > 6) return;
    if (auto* p = panel.get()) p->setActive(true);
    ll::time().setTimeScale(0);
    if (track >= 0 && static_cast<std::size_t>(track) < levelName.size())
        if (auto* i = img.get()) i->sprite = levelName[static_cast<std::size_t>(track)];
    ll::Object* all = tracks.get();
    ll::Object* mine = all && track >= 0 ? all->child(static_cast<std::size_t>(track)) : nullptr;
    if (auto* about = mine ? mine->getComponent<TrackInfo>() : nullptr) {
        if (auto* t = title.get())
            t->text = ll::tr("game.levelTitle",
                             {{"n", std::to_string(track + 1)}, {"title", about->title}});
        if (auto* t = info.get()) t->text = about->teaches;
    }
}

void TrackInfo::bind(ll::ClassBuilder<TrackInfo>& b) {
    b.field("title", &TrackInfo::title)
        .field("teaches", &TrackInfo::teaches)
        .field("criteria", &TrackInfo::criteria)
        .field("map", &TrackInfo::map)
        .field("mapSize", &TrackInfo::mapSize)
        .field("mapOrigin", &TrackInfo::mapOrigin)
        .field("mapOffset", &TrackInfo::mapOffset)
        .field("mapScale", &TrackInfo::mapScale)
        .field("mapTurned", &TrackInfo::mapTurned);
}

namespace {
bool enterDown() {
    ll::Input& in = ll::input();
    if (!in.getKeyDown("Return") && !in.getKeyDown("KeypadEnter") && !in.getKeyDown("GamepadStart"))
        return false;
    for (const char* k : {"Return", "KeypadEnter", "GamepadStart"}) in.dropKeyDown(k);
    return true;
}
}  // namespace

void LevelPopUpScript::onUpdate() {
    const ll::Object* p = panel.get();
    if (p && p->activeInHierarchy() && enterDown()) close();
}

void NextTrack::onUpdate() {
    const ll::Object* p = panel.get();
    if (p && p->activeInHierarchy() && enterDown()) close();
}

void LevelPopUpScript::close() {
    if (auto* p = panel.get()) p->setActive(false);
    ll::time().setTimeScale(1);
}

void LevelPopUpScript::bind(ll::ClassBuilder<LevelPopUpScript>& b) {
    b.field("panel", &LevelPopUpScript::panel)
        .field("img", &LevelPopUpScript::img)
        .field("levelName", &LevelPopUpScript::levelName)
        .field("tracks", &LevelPopUpScript::tracks)
        .field("title", &LevelPopUpScript::title)
        .field("info", &LevelPopUpScript::info)
        .op("close", &LevelPopUpScript::close);
}

// ---- next-track popup -------------------------------------------------------

void NextTrack::onStart() {
    if (auto* p = panel.get()) p->setActive(true);
    ll::time().setTimeScale(0);
}

void NextTrack::close() {
    if (auto* p = panel.get()) p->setActive(false);
    ll::time().setTimeScale(1);
    object().destroy();
}

void NextTrack::bind(ll::ClassBuilder<NextTrack>& b) {
    b.field("panel", &NextTrack::panel).op("close", &NextTrack::close);
}

// ---- level completed --------------------------------------------------------

void LevelCompletedScript::onStart() {
    const ExamRecord& r = examRecord();
    showExamMap(map.get());
    if (auto* t = scoreText.get())
        t->text = ll::tr("sheet.score", {{"score", std::to_string(r.score())}});
    if (auto* t = detailText.get()) {
        t->text = ll::tr("sheet.pointsLost", {{"points", std::to_string(r.pointsLost())}}) + "   " +
                  ll::tr("sheet.time", {{"seconds", seconds(r.seconds)}});
        // Beside this run's time, the level's best (this one, when it is new).
        const besttimes::LastRun& run = besttimes::lastRun();
        const int track = ll::prefs().getInt(PrefKeys::SelectedTrack);
        if (run.track == track) {
            if (run.newBest)
                t->text += "   " + ll::tr("completed.newBest");
            else if (auto best = besttimes::bestSeconds(track))
                t->text += "   " + ll::tr("completed.best",
                                          {{"seconds", seconds(static_cast<float>(*best))}});
        }
    }
    if (auto* t = faultsText.get()) {
        std::string list;
        std::size_t shown = 0;
        constexpr std::size_t kLines = 5;
        for (const ExamFault& f : r.faults) {
            if (f.major) continue;
            if (shown == kLines) {
                list += "\n" + ll::tr("sheet.moreFaults",
                                      {{"count", std::to_string(r.faults.size() - kLines)}});
                break;
            }
            if (!list.empty()) list += "\n";
            list += ll::tr("sheet.faultLine", {{"fault", ll::tr(f.kind)},
                                               {"place", placeText(f.place)},
                                               {"points", std::to_string(f.points)}});
            ++shown;
        }
        t->text = list.empty() ? ll::tr("sheet.clean") : list;
    }
    startRoutine("ShowRate", ShowRate());
    FirebaseManager* fm = FirebaseManager::instance.get();
    if (!fm || fm->firbaseConfig.ourAppLink.empty()) {
        if (auto* b = BannerImageBtn.get()) b->setActive(false);
        fitCard();
        return;
    }
    startRoutine("OurBannerShow", OurBannerShow());
}

// However the button went (never configured, its link refused), the card
// closes up rather than keep an empty band at its foot.
void LevelCompletedScript::fitCard() {
    ll::Object* banner = BannerImageBtn.get();
    ll::Object* card = banner ? banner->parent() : nullptr;
    if (!card || !card->hasRect()) return;
    card->rect().sizeDelta.y = banner->activeSelf() ? kCardHeight : kCardHeight - kBannerRoom;
}

ll::Routine LevelCompletedScript::OurBannerShow() {
    return fillOurAppButton(*this, BannerImageBtn);
}

ll::Routine LevelCompletedScript::ShowRate() {
    co_await ll::wait(2.0);
    if (auto* rate = RateUsScript::instance.get()) rate->ShowRate();
}

void LevelCompletedScript::onUpdate() {
    fitCard();
    if (RateUsScript::closeOnBackKey()) return;
    if (ll::input().backKeyDown()) goHomeWithAd();
}

void LevelCompletedScript::Home() {
    goHomeWithAd();
}

void LevelCompletedScript::Retry() {
    ll::scenes().load(Constants::GAMESCENE);
}

void LevelCompletedScript::Next() {
    const int track = ll::prefs().getInt(PrefKeys::SelectedTrack);
    AdsManager* ads = AdsManager::adsManager.get();
    if (track <= 5) {
        if (ads) ads->fromLevelCompleted = true;
        ll::scenes().load(Constants::HOMESCENE);
    } else if (track == 6) {
        if (ads) ads->from7LevelCompleted = true;
        ll::scenes().load(Constants::HOMESCENE);
    } else if (track == 7) {
        ll::scenes().load(Constants::HOMESCENE);
    }
}

void LevelCompletedScript::OurAdLink() {
    FirebaseManager* fm = FirebaseManager::instance.get();
    if (!fm || fm->firbaseConfig.ourAppLink.empty() ||
        !ll::app().openUrl(fm->firbaseConfig.ourAppLink)) {
        ll::logInfo("Promoted app: no usable link is configured (setting promo.ourAppLink)");
        if (auto* b = BannerImageBtn.get()) b->setActive(false);
    }
}

void LevelCompletedScript::bind(ll::ClassBuilder<LevelCompletedScript>& b) {
    b.field("BannerImageBtn", &LevelCompletedScript::BannerImageBtn)
        .field("map", &LevelCompletedScript::map)
        .field("scoreText", &LevelCompletedScript::scoreText)
        .field("detailText", &LevelCompletedScript::detailText)
        .field("faultsText", &LevelCompletedScript::faultsText)
        .op("Home", &LevelCompletedScript::Home)
        .op("Retry", &LevelCompletedScript::Retry)
        .op("Next", &LevelCompletedScript::Next)
        .op("OurAdLink", &LevelCompletedScript::OurAdLink)
        .routine("ShowRate", &LevelCompletedScript::ShowRate)
        .routine("OurBannerShow", &LevelCompletedScript::OurBannerShow);
}

// ---- level failed -----------------------------------------------------------

void LevelFailed::onStart() {
    const ExamRecord& r = examRecord();
    showExamMap(map.get());
    const ExamFault* f = r.firstMajor();
    if (!f) return;
    if (auto* t = causeText.get()) t->text = ll::tr(f->kind);
    if (auto* t = whereText.get()) {
        std::string place = f->place.empty() ? r.title : placeText(f->place);
        t->text = ll::tr("sheet.where", {{"place", place}, {"seconds", seconds(f->time)}});
    }
}

void LevelFailed::onUpdate() {
    if (ll::input().backKeyDown()) goHomeWithAd();
}

void LevelFailed::Home() {
    goHomeWithAd();
}

void LevelFailed::Retry() {
    ll::scenes().load(Constants::GAMESCENE);
}

void LevelFailed::bind(ll::ClassBuilder<LevelFailed>& b) {
    b.field("map", &LevelFailed::map)
        .field("causeText", &LevelFailed::causeText)
        .field("whereText", &LevelFailed::whereText)
        .op("Home", &LevelFailed::Home)
        .op("Retry", &LevelFailed::Retry);
}
