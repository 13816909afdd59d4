// The our-app banner of the home screen: a panel with the promoted app's
// picture (`ourAppIcon`) that opens `ourAppLink`, and a close button. It is
// started at most once per run by the home screen (HomeScript's
// ShowOurAppBanner) and scales in with an elastic overshoot.
//
// The promoted-app buttons of the exit and level-completed screens share its
// fill: fillOurAppButton downloads the same picture into a screen's button.
#pragma once

#include "platform/core/script.h"

class OurAppBannerScript : public ll::Script {
  public:
    static ll::Ref<OurAppBannerScript> instance;
    ll::Ref<ll::Object> BannerPNLBtn;
    ll::Ref<ll::Object> BannerImageBtn;
    ll::Ref<ll::Object> BannerCloseBtn;

    void onCreate() override;
    // Fetches the picture and, while the home screen's main panel still
    // shows, shows the banner with its animation. A failed download hides
    // this script's object for the rest of the visit.
    ll::Routine setImage();
    void show();
    void GotoPlayStore();
    void closeBanner();

    static void bind(ll::ClassBuilder<OurAppBannerScript>& b);
};

// Sets the picture of a button's image to downloaded bytes: the whole
// picture, centred. Returns false when the object has no image.
bool setDownloadedPicture(ll::Object& button, const std::string& name, std::string bytes);

// The promoted-app button fill of a screen: downloads `ourAppIcon`; on an
// error hides `owner`'s object (unless the button lies inside it: the
// screen stays as laid out), on success shows `button` with the picture (no
// animation). A caption child named "Label" stands in for the picture until
// it arrives and is hidden then.
ll::Routine fillOurAppButton(ll::Script& owner, ll::Ref<ll::Object> button);
