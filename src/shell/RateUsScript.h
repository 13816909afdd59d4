// The rating prompt: asks the user to rate the app in the store or to send
// feedback by mail. Once either is done ("Rated" is 1) it never shows again.
// Each scene that asks for it holds one; callers reach the one that started last.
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
    void ShowRate();
    void RateMyApp();
    void SendMail();
    void closeRatePopup();
    void AnimStars(int startNum);
    static void bind(ll::ClassBuilder<RateUsScript>& b);

    // Form-style escaping with every '+' turned into "%20".
    static std::string MyEscapeURL(const std::string& url);
};

// The exit screen: quit, go back home, or rate. Its promoted-app button
// gets the promoted app's picture when the screen starts.
class ExitScript : public ll::Script {
  public:
    ll::Ref<ll::Object> BannerImageBtn;
    void onStart() override;
    ll::Routine OurBannerShow();
    void exitYes();
    void exitNo();
    void ShowRate();
    void OurBannerClick();
    static void bind(ll::ClassBuilder<ExitScript>& b);
};
