#include "driving/CarScript.h"

#include "driving/Examiner.h"

#include "common/Constants.h"
#include "common/PrefKeys.h"
#include "platform/audio/audio.h"
#include "platform/core/log.h"
#include "platform/core/pose.h"
#include "platform/core/prefs.h"
#include "platform/core/scenes.h"
#include "platform/physics/physics.h"
#include "platform/ui/widgets.h"
#include "platform/vehicle/chase_camera.h"
#include "platform/vehicle/controls.h"

ll::Ref<CarScript> CarScript::instance;

void blockGasPedal() {
    ll::Object* gas = ll::scenes().find("Gas");
    if (!gas) return;
    if (auto* button = gas->getComponent<ll::Button>()) button->interactable = false;
    if (auto* pedal = gas->getComponent<ll::Pedal>()) pedal->t = true;
}

void CarScript::onCreate() {
    instance = selfRef<CarScript>();
    const int track = ll::prefs().getInt(PrefKeys::SelectedTrack);
    for (std::size_t i = 0; i < Levelpath.size(); ++i)
        if (auto* p = Levelpath[i].get()) p->setActive(static_cast<int>(i) == track);
    for (std::size_t i = 0; i < LevelObsticleSet.size(); ++i)
        if (auto* o = LevelObsticleSet[i].get())
            o->setActive(static_cast<int>(i) == track && track <= 7);
    // Only the test drive frames the car by its size; the practice tracks
    // keep the follow distance and height of the layout.
    if (auto* camera = object().getComponent<ll::CameraSettings>()) {
        camera->autoFraming = track == 7;
        if (camera->autoFraming) camera->applyAutoFraming();
    }
}

void CarScript::onStart() {
    const int track = ll::prefs().getInt(PrefKeys::SelectedTrack);
    if (track < 0 || static_cast<std::size_t>(track) >= LevelStartPoint.size()) return;
    if (ll::Object* start = LevelStartPoint[static_cast<std::size_t>(track)].get())
        ll::setWorldPose(object(), ll::worldPose(*start));
}

void CarScript::onCollisionEnter(ll::Object& other) {
    if (other.tag() == Constants::GAMEOVER) touched(other);
}

void CarScript::onTriggerEnter(ll::Object& other) {
    if (other.tag() == Constants::GAMEOVER) touched(other);
}

void CarScript::touched(ll::Object& other) {
    ll::logInfo("The car touched " + other.path());
    if (Examiner* examiner = Examiner::instance.get()) examiner->touched(other);
    if (GameScript* game = GameSCRIPT.get()) {
        game->canCount = false;
        game->doOnce = true;
    }
    blockGasPedal();
    schedule("FailLevel", 2);
    if (ll::Object* out = ll::scenes().find("Out"))
        if (auto* sound = out->getComponent<ll::AudioSource>()) sound->play();
    if (auto* body = ll::attachedRigidbody(object())) body->setVelocity({});
}

void CarScript::FailLevel() {
    if (GameScript* game = GameSCRIPT.get()) game->LevelFailed();
}

void BarrierTape::onTriggerEnter(ll::Object& other) {
    if (broken || other.tag() != Constants::PLAYER) return;
    broken = true;
    for (std::size_t i = 0; i < object().childCount(); ++i) object().child(i)->setActive(false);
}

void BarrierTape::bind(ll::ClassBuilder<BarrierTape>& b) {
    b.field("broken", &BarrierTape::broken);
}

void CarScript::bind(ll::ClassBuilder<CarScript>& b) {
    b.field("Levelpath", &CarScript::Levelpath)
        .field("LevelStartPoint", &CarScript::LevelStartPoint)
        .field("LevelObsticleSet", &CarScript::LevelObsticleSet)
        .field("GameSCRIPT", &CarScript::GameSCRIPT)
        .op("FailLevel", &CarScript::FailLevel);
}
