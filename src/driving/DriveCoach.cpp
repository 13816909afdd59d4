#include "driving/DriveCoach.h"

#include "common/Constants.h"
#include "common/PrefKeys.h"
#include "platform/core/prefs.h"
#include "platform/core/strings.h"
#include "platform/core/time.h"

ll::Ref<DriveCoach> DriveCoach::instance;

void DriveCoach::onCreate() {
    instance = selfRef<DriveCoach>();
}

void DriveCoach::onStart() {
    if (ll::Object* p = panel.get()) p->setActive(false);
}

void DriveCoach::say(const std::string& key) {
    auto it = lastSaid_.find(key);
    if (it != lastSaid_.end() && clock_ - it->second < repeatAfter) return;
    lastSaid_[key] = clock_;
    shown = key;
    ++said;
    left_ = showFor;
    if (ll::Text* t = text.get()) t->text = ll::tr(key);
    if (ll::Object* p = panel.get()) p->setActive(true);
    ll::AudioSource* v = voice.get();
    const bool soundOn = ll::prefs().getInt(Constants::ISSOUNDON, PrefKeys::SoundDefault) != 0;
    if (v && soundOn && v->isActiveAndEnabled()) {
        v->stop();
        v->clip.name = "voice/" + ll::strings().language() + "/" + key;
        v->play();
    }
}

void DriveCoach::onUpdate() {
    const float dt = static_cast<float>(ll::time().deltaTime());
    clock_ += dt;
    if (left_ <= 0) return;
    left_ -= dt;
    if (left_ <= 0) {
        shown.clear();
        if (ll::Object* p = panel.get()) p->setActive(false);
    }
}

void DriveCoach::bind(ll::ClassBuilder<DriveCoach>& b) {
    b.field("panel", &DriveCoach::panel)
        .field("text", &DriveCoach::text)
        .field("voice", &DriveCoach::voice)
        .field("showFor", &DriveCoach::showFor)
        .field("repeatAfter", &DriveCoach::repeatAfter)
        .field("shown", &DriveCoach::shown)
        .field("said", &DriveCoach::said)
        .op("say", &DriveCoach::say);
}
