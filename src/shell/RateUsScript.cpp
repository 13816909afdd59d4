#include "shell/RateUsScript.h"

#include "common/Constants.h"
#include "common/PrefKeys.h"
#include "monetization/FirebaseManager.h"
#include "monetization/OurAppBannerScript.h"
#include "platform/app/app.h"
#include "platform/core/log.h"
#include "platform/core/prefs.h"
#include "platform/core/scenes.h"
#include "platform/core/settings.h"
#include "platform/core/text.h"
#include "platform/ui/widgets.h"

ll::Ref<RateUsScript> RateUsScript::instance;

namespace {
void setShown(const ll::Ref<ll::Object>& o, bool on) {
    if (auto* obj = o.get()) obj->setActive(on);
}
}  // namespace

void RateUsScript::onStart() {
    instance = selfRef<RateUsScript>();
}

void RateUsScript::ShowRate() {
    if (ll::prefs().getInt(PrefKeys::Rated, PrefKeys::RatedDefault) != 0) {
        ll::logInfo("Rating prompt: already rated, not shown");
        return;
    }
    setShown(panel, true);
    setShown(borderPanel, true);
}

void RateUsScript::RateMyApp() {
    if (!ll::app().isMobile()) return;
    auto prefix = ll::settings().get("storeDetailsPrefix");
    if (!prefix) {
        ll::logInfo("Rate: no store page is configured (setting storeDetailsPrefix)");
        return;
    }
    ll::app().openUrl(*prefix + ll::app().packageId());
    ll::prefs().setInt(PrefKeys::Rated, 1);
    setShown(borderPanel, false);
    setShown(panel, false);
}

void RateUsScript::SendMail() {
    auto to = ll::settings().get("feedbackEmail");
    if (!to) {
        ll::logInfo("Feedback: no recipient is configured (setting feedbackEmail)");
        return;
    }
    ll::app().openUrl("mailto:" + *to + "?subject=" + MyEscapeURL(ll::app().productName()));
    ll::prefs().setInt(PrefKeys::Rated, 1);
}

void RateUsScript::closeRatePopup() {
    setShown(borderPanel, false);
    setShown(panel, false);
}

void RateUsScript::AnimStars(int startNum) {
    int count = static_cast<int>(starsObjects.size());
    for (int i = 0; i < startNum && i < count; ++i)
        if (auto* o = starsObjects[static_cast<std::size_t>(i)].get())
            if (auto* img = o->getComponent<ll::Image>()) img->sprite = star;
    for (int j = startNum < 0 ? 0 : startNum; j < count; ++j)
        if (auto* o = starsObjects[static_cast<std::size_t>(j)].get())
            if (auto* img = o->getComponent<ll::Image>()) img->sprite = whiteStar;
}

std::string RateUsScript::MyEscapeURL(const std::string& url) {
    return ll::replaceAll(ll::escapeUrl(url), "+", "%20");
}

void RateUsScript::bind(ll::ClassBuilder<RateUsScript>& b) {
    b.field("starsObjects", &RateUsScript::starsObjects)
        .field("star", &RateUsScript::star)
        .field("whiteStar", &RateUsScript::whiteStar)
        .field("borderPanel", &RateUsScript::borderPanel)
        .field("panel", &RateUsScript::panel)
        .op("ShowRate", &RateUsScript::ShowRate)
        .op("RateMyApp", &RateUsScript::RateMyApp)
        .op("SendMail", &RateUsScript::SendMail)
        .op("closeRatePopup", &RateUsScript::closeRatePopup)
        .op("AnimStars", &RateUsScript::AnimStars);
}

void ExitScript::onStart() {
    startRoutine("OurBannerShow", OurBannerShow());
}

ll::Routine ExitScript::OurBannerShow() {
    return fillOurAppButton(*this, BannerImageBtn);
}

void ExitScript::exitYes() {
    ll::app().quit();
}

void ExitScript::exitNo() {
    ll::scenes().load(Constants::HOMESCENE);
}

void ExitScript::ShowRate() {
    if (auto* prompt = RateUsScript::instance.get()) prompt->ShowRate();
}

void ExitScript::OurBannerClick() {
    auto* fm = FirebaseManager::instance.get();
    if (!fm || fm->firbaseConfig.ourAppLink.empty()) {
        ll::logInfo("Promoted app: no link is configured (setting promo.ourAppLink)");
        return;
    }
    ll::app().openUrl(fm->firbaseConfig.ourAppLink);
}

void ExitScript::bind(ll::ClassBuilder<ExitScript>& b) {
    b.field("BannerImageBtn", &ExitScript::BannerImageBtn)
        .op("exitYes", &ExitScript::exitYes)
        .op("exitNo", &ExitScript::exitNo)
        .op("ShowRate", &ExitScript::ShowRate)
        .op("OurBannerClick", &ExitScript::OurBannerClick)
        .routine("OurBannerShow", &ExitScript::OurBannerShow);
}
