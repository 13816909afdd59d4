// The rating prompt: asks the user to rate the app in the store or to send
// feedback by mail. Once either is done ("Rated" is 1) it never shows again.
// Each scene that asks for it holds one; callers reach the one that started last.
//
// No control of the prompt's does nothing: "Rate now" shows only on a phone
// with a store page configured, "Send feedback" only with a feedback
// address. The controls that open the prompt (named "ShowRate" in every
// scene) are hidden while the prompt would not show: once rated, or with
// neither action on offer. "Rated" is written only when an address was
// handed to the system; a refused or missing address leaves it as it was.
//
// The back key closes the prompt while it is up, and that press does
// nothing else: the screen under it calls closeOnBackKey() before its own
// back-key handling (the prompt's own frame hook runs after the screen's).
#pragma once

#include "platform/core/script.h"

#include <string>
#include <vector>

class RateUsScript : public ll::Script {
  public:
    std::vector<ll::Ref<ll::Object>> starsObjects = std::vector<ll::Ref<ll::Object>>(2);
    ll::Sprite star;
    ll::Sprite whiteStar;
    ll::Ref<ll::Object> borderPanel;
    ll::Ref<ll::Object> panel;
    static ll::Ref<RateUsScript> instance;

    void onStart() override;
    void onUpdate() override;
    void ShowRate();
    void RateMyApp();
    void SendMail();
    void closeRatePopup();
    void AnimStars(int startNum);
    static void bind(ll::ClassBuilder<RateUsScript>& b);

    // What the prompt can offer on this device with these settings.
    static bool canRate();
    static bool canSendMail();
    // Whether ShowRate() would show the prompt now.
    static bool wouldShow();
    // Whether the prompt of this scene is up.
    bool isShowing() const;
    // When the back key went down in this frame with the prompt up: closes
    // it, uses the press up and answers true.
    static bool closeOnBackKey();

    // Form-style escaping with every '+' turned into "%20".
    static std::string MyEscapeURL(const std::string& url);

  private:
    ll::Object* control(const char* name) const;
    void hideOpeners();
    void writeTitle();
};

// The exit screen: quit, go back home, or rate.
class ExitScript : public ll::Script {
  public:
    ll::Ref<ll::Object> BannerImageBtn;
    // Hides the promoted-app button while there is no link to open, else
    // puts the promoted app's picture on it.
    void onStart() override;
    ll::Routine OurBannerShow();
    void exitYes();
    void exitNo();
    void ShowRate();
    void OurBannerClick();
    static void bind(ll::ClassBuilder<ExitScript>& b);
};
