#include "driving/PathArrowScript.h"

#include "common/Constants.h"
#include "common/PrefKeys.h"
#include "driving/Autopilot.h"
#include "driving/BestTimes.h"
#include "driving/CarScript.h"
#include "driving/ExamRecord.h"
#include "driving/Examiner.h"
#include "driving/GameScript.h"
#include "driving/Results.h"
#include "platform/core/prefs.h"
#include "platform/core/scenes.h"
#include "platform/physics/physics.h"

namespace {
constexpr float kAtRest = 0.2f;  // metres per second

bool atRest(const ll::Object& body) {
    return ll::attachedBodySpeed(body) < kAtRest;
}
}  // namespace

// ---- path arrows ------------------------------------------------------------

void PathArrowScript::onStart() {
    CarScript* car = CarScript::instance.get();
    const int track = ll::prefs().getInt(PrefKeys::SelectedTrack);
    if (car && track >= 0 && static_cast<std::size_t>(track) < car->Levelpath.size())
        path = car->Levelpath[static_cast<std::size_t>(track)];
    ll::Object* controls = ll::scenes().find("Controller Buttons");
    buttons = controls ? controls->ref() : nullptr;
    ll::Object* lever = controls ? controls->child(6) : nullptr;
    Break = lever ? lever->ref() : nullptr;
}

void PathArrowScript::onUpdate() {
    ll::Object* lever = Break.get();
    ll::Object* handle = lever ? lever->child(2) : nullptr;
    auto* scrollbar = handle ? handle->getComponent<ll::Scrollbar>() : nullptr;
    if (!scrollbar) return;
    // Exact values: neutral (0.5) leaves the flag as the last gear set it.
    if (scrollbar->value == 1.0f) bbtnPrss = true;
    if (scrollbar->value == 0.0f) bbtnPrss = false;
}

bool PathArrowScript::isFinish() const {
    return object().tag() == Constants::GAMECOMLPLETE;
}

void PathArrowScript::label(const char* text) {
    if (auto* t = counttext.get()) t->text = text;
}

void PathArrowScript::onTriggerEnter(ll::Object& other) {
    if (isFinish() && !comp) comp = true;
    if (other.tag() == Constants::PLAYER && Reverce == bbtnPrss && !isFinish()) {
        object().destroy();
        SetNextArrow();
    }
}

void PathArrowScript::SetNextArrow() {
    ll::Object* p = path.get();
    if (!p || p->childCount() < 5) return;
    for (std::size_t i = 0; i <= 4; ++i) p->child(i)->setActive(true);
}

void PathArrowScript::onTriggerStay(ll::Object& other) {
    if (!isFinish()) return;
    const bool rest = atRest(other);
    if (comp && rest && count == 0) {
        count = 1;
        label("3");
        startRoutine("timecount", timecount());
    }
    if (other.tag() == Constants::PLAYER && rest && a == 0 && count == 4 && comp) {
        a = 1;
        label("");
        if (auto* body = ll::attachedRigidbody(other)) body->setVelocity({});
        blockGasPedal();
        schedule("OverOpen", 0);
    }
}

void PathArrowScript::onTriggerExit(ll::Object& other) {
    if (!isFinish()) return;
    if (comp && ll::attachedBodySpeed(other) > kAtRest) {
        stopRoutine("timecount");
        label("");
        count = 0;
        comp = false;
    }
}

ll::Routine PathArrowScript::timecount() {
    co_await ll::wait(1.0);
    count = 2;
    label("2");
    co_await ll::wait(1.0);
    count = 3;
    label("1");
    co_await ll::wait(1.0);
    count = 4;
    label("0");
}

void PathArrowScript::OverOpen() {
    if (GameScript* game = GameScript::instance.get()) {
        game->canCount = false;
        game->doOnce = true;
    }
    if (ll::Object* audio = ll::scenes().find("All Audio Sources")) audio->setActive(false);
    if (ll::Object* over = endOver.get()) over->setActive(true);
    schedule("DistroyObj", 3);
}

void PathArrowScript::DistroyObj() {
    // A demonstration records nothing and hands the level back to the learner.
    if (Autopilot::demonstrating()) {
        ll::scenes().load(Constants::GAMESCENE);
        return;
    }
    recordLevelCompleted();
    ll::Object* canvas = ll::scenes().find("Canvas");
    auto* game = canvas ? canvas->getComponent<GameScript>() : nullptr;
    // The time the examiner's sheet shows, else the level's clock.
    double driven = game ? game->drivenSeconds() : 0;
    if (Examiner* examiner = Examiner::instance.get()) {
        examRecord().finish(true, examiner->drivenSeconds());
        driven = examiner->drivenSeconds();
    }
    besttimes::record(ll::prefs().getInt(PrefKeys::SelectedTrack), driven);
    if (game) game->LevelCompleted();
}

void PathArrowScript::bind(ll::ClassBuilder<PathArrowScript>& b) {
    b.field("path", &PathArrowScript::path)
        .field("buttons", &PathArrowScript::buttons)
        .field("Break", &PathArrowScript::Break)
        .field("Reverce", &PathArrowScript::Reverce)
        .field("bbtnPrss", &PathArrowScript::bbtnPrss)
        .field("comp", &PathArrowScript::comp)
        .field("a", &PathArrowScript::a)
        .field("count", &PathArrowScript::count)
        .field("counttext", &PathArrowScript::counttext)
        .field("endOver", &PathArrowScript::endOver)
        .op("SetNextArrow", &PathArrowScript::SetNextArrow)
        .op("OverOpen", &PathArrowScript::OverOpen)
        .op("DistroyObj", &PathArrowScript::DistroyObj)
        .routine("timecount", &PathArrowScript::timecount);
}

// ---- stop zones -------------------------------------------------------------

void StopScript::onTriggerStay(ll::Object& other) {
    if (other.tag() == Constants::PLAYER && atRest(other) && a == 0) {
        a = 1;
        schedule("DistroyObj", 2);
    }
}

void StopScript::onTriggerExit(ll::Object&) {
    if (Examiner* examiner = Examiner::instance.get()) examiner->leftZone(object());
    CarScript* car = CarScript::instance.get();
    if (GameScript* game = car ? car->GameSCRIPT.get() : nullptr) game->LevelFailed();
}

void StopScript::DistroyObj() {
    object().destroy();
}

void StopScript::bind(ll::ClassBuilder<StopScript>& b) {
    b.field("a", &StopScript::a).op("DistroyObj", &StopScript::DistroyObj);
}
