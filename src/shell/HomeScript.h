// The home screen: one panel at a time (main menu, category selection, level
// selection, the sign-group menu and its three sign pages, settings). It
// resets game time, applies the stored music and sound switches, consumes the
// navigation hints other screens leave on the advertising manager, and moves
// back one panel per press of the back key. "More apps" shows only with a
// developer page configured.
#pragma once

#include "platform/audio/audio.h"
#include "platform/core/script.h"
#include "platform/ui/widgets.h"

class HomeScript : public ll::Script {
  public:
    ll::Ref<ll::Object> levelSelectionPanel;
    ll::Ref<ll::Object> CategarySelectionPanel;
    ll::Ref<ll::Object> SignsPanel;
    ll::Ref<ll::Object> mandatorySignsPanel;
    ll::Ref<ll::Object> cautonarySignsPanel;
    ll::Ref<ll::Object> informatorySignsPanel;
    ll::Ref<ll::Object> mainScreenPanel;
    ll::Ref<ll::Object> settingsPanel;
    ll::Ref<ll::Toggle> music;
    ll::Ref<ll::Toggle> sound;
    ll::Ref<ll::AudioSource> musicAudioSource;
    ll::Ref<ll::AudioSource> soundAudioSource;
    ll::Ref<ll::Object> loading;
    static ll::Ref<HomeScript> instance;
    ll::Ref<ll::Object> SteeringSwitch;
    ll::Ref<ll::Object> signDetail;  // the card a tapped sign opens over its page

    void onCreate() override;
    void onStart() override;
    void onUpdate() override;

    void StartBtn();
    void Settings();
    void SettingsBack();
    void CategarySelectionBack();
    void CategaryPracticBtn();
    void LevelSelectionBack();
    void CategarySignsBtn();
    void categarySignBack();
    void mandatorySignsBtn();
    void mandatorySignsBack();
    void cautonarySignsBtn();
    void cautonarySignsBack();
    void informatorySignsBtn();
    void informatorySignsBack();
    void CategaryTestBtn();
    void LLTest();
    void TimedExam();
    void RTOtosearch();
    void Progress();  // the learner's progress
    void Study();     // the study mode: the whole bank, with search
    void Exit();
    void More();
    void ShowRate();
    void SwitchSteeringLR();
    void MyMusicListener(bool value);
    void MySoundListener(bool value);
    ll::Routine ShowOurAppBanner();

    static void bind(ll::ClassBuilder<HomeScript>& b);

  private:
    void PromptExitConfirmation();
    void hideMoreApps();
    void showSteeringFace();
    static void move(const ll::Ref<ll::Object>& hide, const ll::Ref<ll::Object>& show);
    int steeringcheck = 0;
};
