#include "shell/HomeScript.h"

#include "common/Constants.h"
#include "common/PrefKeys.h"
#include "lookup/API.h"
#include "monetization/AdsManager.h"
#include "monetization/FirebaseManager.h"
#include "monetization/OurAppBannerScript.h"
#include "platform/app/app.h"
#include "platform/core/log.h"
#include "platform/core/prefs.h"
#include "platform/core/scenes.h"
#include "platform/core/settings.h"
#include "platform/core/time.h"
#include "platform/input/input.h"
#include "platform/ui/line_layout.h"
#include "shell/RateUsScript.h"

ll::Ref<HomeScript> HomeScript::instance;

namespace {
void show(const ll::Ref<ll::Object>& o, bool on) {
    if (auto* obj = o.get()) obj->setActive(on);
}
bool isShowing(const ll::Ref<ll::Object>& o) {
    auto* obj = o.get();
    return obj && obj->activeInHierarchy();
}
}  // namespace

void HomeScript::move(const ll::Ref<ll::Object>& hide, const ll::Ref<ll::Object>& showNext) {
    show(hide, false);
    show(showNext, true);
}

void HomeScript::showSteeringFace() {
    ll::Object* sw = SteeringSwitch.get();
    if (!sw || sw->childCount() < 2) return;
    sw->child(0)->setActive(steeringcheck != 0);
    sw->child(1)->setActive(steeringcheck == 0);
}

void HomeScript::onCreate() {
    steeringcheck = ll::prefs().getInt(PrefKeys::SteeringCheckLR, PrefKeys::SteeringCheckLRDefault);
    showSteeringFace();
    ll::time().setTimeScale(1);
    if (ll::prefs().getInt(Constants::ISMUSICON, PrefKeys::MusicDefault) == 0) {
        if (auto* t = music.get()) t->setIsOnWithoutNotify(false);
        if (auto* s = musicAudioSource.get()) s->setEnabled(false);
    }
    if (ll::prefs().getInt(Constants::ISSOUNDON, PrefKeys::SoundDefault) == 0) {
        if (auto* t = sound.get()) t->setIsOnWithoutNotify(false);
        ll::audio().setListenerVolume(0);
        if (auto* s = soundAudioSource.get()) s->setEnabled(false);
    }
    // Attached after restoring, so restoring writes nothing back.
    auto self = selfRef<HomeScript>();
    if (auto* t = music.get())
        t->onValueChanged.add([self](bool v) {
            if (auto* h = self.get()) h->MyMusicListener(v);
        });
    if (auto* t = sound.get())
        t->onValueChanged.add([self](bool v) {
            if (auto* h = self.get()) h->MySoundListener(v);
        });
}

void HomeScript::onStart() {
    instance = selfRef<HomeScript>();
    AdsManager* ads = AdsManager::adsManager.get();
    if (ads && ads->fromLevelCompleted) {
        show(levelSelectionPanel, true);
        ads->fromLevelCompleted = false;
    } else if (ads && ads->from7LevelCompleted) {
        show(CategarySelectionPanel, true);
        ads->from7LevelCompleted = false;
    } else {
        show(mainScreenPanel, true);
    }
    if (ads) ads->ShowInterstitialOnLaunch();
    startRoutine("ShowOurAppBanner", ShowOurAppBanner());
    if (!ll::settings().get("developerPage")) hideMoreApps();
    if (!API::serviceConfigured())
        if (auto* panel = mainScreenPanel.get())
            if (auto* lookup = panel->findChild("RTOtosearch"))
                ll::hideInLine(*lookup, ll::Axis::Vertical);
}

void HomeScript::hideMoreApps() {
    if (auto* panel = mainScreenPanel.get())
        if (auto* more = panel->findChild("More")) ll::hideInLine(*more, ll::Axis::Vertical);
}

void HomeScript::onUpdate() {
    if (RateUsScript::closeOnBackKey()) return;
    // A sign's card closes before its page does.
    if (ll::input().backKeyDown() && isShowing(signDetail)) {
        show(signDetail, false);
        return;
    }
    // Each test sees the panels as the earlier tests of this frame left them,
    // and every move leads to a panel tested earlier: one press, one step back.
    if (ll::input().backKeyDown() && isShowing(mainScreenPanel)) PromptExitConfirmation();
    if (ll::input().backKeyDown() && isShowing(CategarySelectionPanel))
        move(CategarySelectionPanel, mainScreenPanel);
    if (ll::input().backKeyDown() && isShowing(SignsPanel))
        move(SignsPanel, CategarySelectionPanel);
    if (ll::input().backKeyDown() && isShowing(levelSelectionPanel))
        move(levelSelectionPanel, CategarySelectionPanel);
    if (ll::input().backKeyDown() && isShowing(settingsPanel)) move(settingsPanel, mainScreenPanel);
    if (ll::input().backKeyDown() && isShowing(mandatorySignsPanel))
        move(mandatorySignsPanel, SignsPanel);
    if (ll::input().backKeyDown() && isShowing(cautonarySignsPanel))
        move(cautonarySignsPanel, SignsPanel);
    if (ll::input().backKeyDown() && isShowing(informatorySignsPanel))
        move(informatorySignsPanel, SignsPanel);
}

void HomeScript::StartBtn() {
    move(mainScreenPanel, CategarySelectionPanel);
}
void HomeScript::Settings() {
    move(mainScreenPanel, settingsPanel);
}
void HomeScript::SettingsBack() {
    move(settingsPanel, mainScreenPanel);
}
void HomeScript::CategarySelectionBack() {
    move(CategarySelectionPanel, mainScreenPanel);
}
void HomeScript::CategaryPracticBtn() {
    move(CategarySelectionPanel, levelSelectionPanel);
}
void HomeScript::LevelSelectionBack() {
    move(levelSelectionPanel, CategarySelectionPanel);
}
void HomeScript::CategarySignsBtn() {
    move(CategarySelectionPanel, SignsPanel);
}
void HomeScript::categarySignBack() {
    move(SignsPanel, CategarySelectionPanel);
}
void HomeScript::mandatorySignsBtn() {
    move(SignsPanel, mandatorySignsPanel);
}
void HomeScript::mandatorySignsBack() {
    move(mandatorySignsPanel, SignsPanel);
}
void HomeScript::cautonarySignsBtn() {
    move(SignsPanel, cautonarySignsPanel);
}
void HomeScript::cautonarySignsBack() {
    move(cautonarySignsPanel, SignsPanel);
}
void HomeScript::informatorySignsBtn() {
    move(SignsPanel, informatorySignsPanel);
}
void HomeScript::informatorySignsBack() {
    move(informatorySignsPanel, SignsPanel);
}

void HomeScript::CategaryTestBtn() {
    ll::prefs().setInt(PrefKeys::SelectedTrack, 7);
    show(loading, true);
    ll::scenes().loadInBackground(Constants::GAMESCENE);
}

void HomeScript::LLTest() {
    show(loading, true);
    ll::scenes().loadInBackground("DriveTest");
    if (auto* ads = AdsManager::adsManager.get()) ads->from7LevelCompleted = true;
}

// The timed exam and topic practice; coming back, the home screen opens on
// its main menu, where the user left it.
void HomeScript::TimedExam() {
    show(loading, true);
    ll::scenes().loadInBackground("ExamScene");
}

// The progress screen and the study mode; coming back, the home screen
// opens on its main menu, where the user left it.
void HomeScript::Progress() {
    show(loading, true);
    ll::scenes().loadInBackground("ProgressScene");
}

void HomeScript::Study() {
    show(loading, true);
    ll::scenes().loadInBackground("StudyScene");
}

void HomeScript::RTOtosearch() {
    show(loading, true);
    ll::scenes().loadInBackground("RtoSearch");
    if (auto* ads = AdsManager::adsManager.get()) ads->from7LevelCompleted = true;
}

void HomeScript::Exit() {
    PromptExitConfirmation();
}

void HomeScript::PromptExitConfirmation() {
    show(loading, true);
    ll::scenes().loadInBackground(Constants::EXITSCENE);
}

void HomeScript::More() {
    auto page = ll::settings().get("developerPage");
    if (!page || !ll::app().openUrl(*page)) {
        ll::logInfo("More apps: no usable developer page is configured (setting developerPage)");
        hideMoreApps();
    }
}

void HomeScript::ShowRate() {
    if (auto* prompt = RateUsScript::instance.get()) prompt->ShowRate();
}

void HomeScript::SwitchSteeringLR() {
    steeringcheck = steeringcheck != 0 ? 0 : 1;
    showSteeringFace();
    ll::prefs().setInt(PrefKeys::SteeringCheckLR, steeringcheck);
}

void HomeScript::MyMusicListener(bool value) {
    ll::prefs().setInt(Constants::ISMUSICON, value ? 1 : 0);
    if (auto* s = musicAudioSource.get()) s->setEnabled(value);
}

void HomeScript::MySoundListener(bool value) {
    ll::prefs().setInt(Constants::ISSOUNDON, value ? 1 : 0);
    ll::audio().setListenerVolume(value ? 1.0f : 0.0f);
    if (auto* s = soundAudioSource.get()) s->setEnabled(value);
}

ll::Routine HomeScript::ShowOurAppBanner() {
    co_await ll::wait(2.0);
    auto* fm = FirebaseManager::instance.get();
    if (!fm || !fm->isBannerLoaded || !isSwitchOn(fm->firbaseConfig.enableOurAppsBanner) ||
        fm->isBannerShowedOnMain || !isShowing(mainScreenPanel))
        co_return;
    fm->isBannerShowedOnMain = true;
    if (auto* banner = OurAppBannerScript::instance.get()) banner->show();
}

void HomeScript::bind(ll::ClassBuilder<HomeScript>& b) {
    b.field("levelSelectionPanel", &HomeScript::levelSelectionPanel)
        .field("CategarySelectionPanel", &HomeScript::CategarySelectionPanel)
        .field("SignsPanel", &HomeScript::SignsPanel)
        .field("mandatorySignsPanel", &HomeScript::mandatorySignsPanel)
        .field("cautonarySignsPanel", &HomeScript::cautonarySignsPanel)
        .field("informatorySignsPanel", &HomeScript::informatorySignsPanel)
        .field("mainScreenPanel", &HomeScript::mainScreenPanel)
        .field("settingsPanel", &HomeScript::settingsPanel)
        .field("music", &HomeScript::music)
        .field("sound", &HomeScript::sound)
        .field("musicAudioSource", &HomeScript::musicAudioSource)
        .field("soundAudioSource", &HomeScript::soundAudioSource)
        .field("loading", &HomeScript::loading)
        .field("SteeringSwitch", &HomeScript::SteeringSwitch)
        .field("signDetail", &HomeScript::signDetail)
        .field("steeringcheck", &HomeScript::steeringcheck)
        .op("StartBtn", &HomeScript::StartBtn)
        .op("Settings", &HomeScript::Settings)
        .op("SettingsBack", &HomeScript::SettingsBack)
        .op("CategarySelectionBack", &HomeScript::CategarySelectionBack)
        .op("CategaryPracticBtn", &HomeScript::CategaryPracticBtn)
        .op("LevelSelectionBack", &HomeScript::LevelSelectionBack)
        .op("CategarySignsBtn", &HomeScript::CategarySignsBtn)
        .op("categarySignBack", &HomeScript::categarySignBack)
        .op("mandatorySignsBtn", &HomeScript::mandatorySignsBtn)
        .op("mandatorySignsBack", &HomeScript::mandatorySignsBack)
        .op("cautonarySignsBtn", &HomeScript::cautonarySignsBtn)
        .op("cautonarySignsBack", &HomeScript::cautonarySignsBack)
        .op("informatorySignsBtn", &HomeScript::informatorySignsBtn)
        .op("informatorySignsBack", &HomeScript::informatorySignsBack)
        .op("CategaryTestBtn", &HomeScript::CategaryTestBtn)
        .op("LLTest", &HomeScript::LLTest)
        .op("TimedExam", &HomeScript::TimedExam)
        .op("RTOtosearch", &HomeScript::RTOtosearch)
        .op("Progress", &HomeScript::Progress)
        .op("Study", &HomeScript::Study)
        .op("Exit", &HomeScript::Exit)
        .op("More", &HomeScript::More)
        .op("ShowRate", &HomeScript::ShowRate)
        .op("SwitchSteeringLR", &HomeScript::SwitchSteeringLR)
        .op("MyMusicListener", &HomeScript::MyMusicListener)
        .op("MySoundListener", &HomeScript::MySoundListener)
        .routine("ShowOurAppBanner", &HomeScript::ShowOurAppBanner);
}
