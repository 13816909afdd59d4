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
#include "platform/core/strings.h"
#include "platform/core/text.h"
#include "platform/input/input.h"
#include "platform/ui/line_layout.h"
#include "platform/ui/widgets.h"

ll::Ref<RateUsScript> RateUsScript::instance;

namespace {
void setShown(const ll::Ref<ll::Object>& o, bool on) {
    if (auto* obj = o.get()) obj->setActive(on);
}
}  // namespace

bool RateUsScript::canRate() {
    return ll::app().isMobile() && ll::settings().get("storeDetailsPrefix").has_value();
}

bool RateUsScript::canSendMail() {
    return ll::settings().get("feedbackEmail").has_value();
}

bool RateUsScript::wouldShow() {
    return ll::prefs().getInt(PrefKeys::Rated, PrefKeys::RatedDefault) == 0 &&
           (canRate() || canSendMail());
}

ll::Object* RateUsScript::control(const char* name) const {
    ll::Object* p = panel.get();
    return p ? p->findChild(name) : nullptr;
}

void RateUsScript::hideOpeners() {
    for (ll::Object* o : ll::scenes().findAll("ShowRate"))
        if (o->name() == "ShowRate") ll::hideInLine(*o, ll::Axis::Vertical);
}

void RateUsScript::writeTitle() {
    if (auto* title = control("Title"))
        if (auto* t = title->getComponent<ll::Text>())
            t->text = ll::tr("rate.title", {{"product", ll::app().productName()}});
}

void RateUsScript::onStart() {
    instance = selfRef<RateUsScript>();
    writeTitle();
    ll::strings().whenChanged(*this, [this] { writeTitle(); });
    if (!canRate())
        if (auto* b = control("RateMyApp")) ll::hideInLine(*b, ll::Axis::Horizontal);
    if (!canSendMail())
        if (auto* b = control("SendMail")) ll::hideInLine(*b, ll::Axis::Horizontal);
    if (!wouldShow()) hideOpeners();
}

bool RateUsScript::isShowing() const {
    const ll::Object* p = panel.get();
    return p && p->activeInHierarchy();
}

bool RateUsScript::closeOnBackKey() {
    RateUsScript* prompt = instance.get();
    if (!prompt || !prompt->isShowing() || !ll::input().backKeyDown()) return false;
    prompt->closeRatePopup();
    ll::input().dropKeyDown("Escape");
    return true;
}

void RateUsScript::onUpdate() {
    closeOnBackKey();
}

void RateUsScript::ShowRate() {
    if (ll::prefs().getInt(PrefKeys::Rated, PrefKeys::RatedDefault) != 0) {
        ll::logInfo("Rating prompt: already rated, not shown");
        return;
    }
    if (!canRate() && !canSendMail()) {
        ll::logInfo(
            "Rating prompt: nothing to offer here (no store page on this platform, no feedback "
            "address), not shown");
        return;
    }
    setShown(panel, true);
    setShown(borderPanel, true);
}

void RateUsScript::RateMyApp() {
    if (!ll::app().isMobile()) {
        ll::logInfo("Rate: the store page opens on Android and iOS only");
        return;
    }
    auto prefix = ll::settings().get("storeDetailsPrefix");
    if (!prefix || !ll::app().openUrl(*prefix + ll::app().packageId())) {
        // Nothing was opened: the same outcome whether the address is missing or refused.
        ll::logInfo("Rate: no usable store page is configured (setting storeDetailsPrefix)");
        if (auto* b = control("RateMyApp")) ll::hideInLine(*b, ll::Axis::Horizontal);
        return;
    }
    ll::prefs().setInt(PrefKeys::Rated, 1);
    setShown(borderPanel, false);
    setShown(panel, false);
    hideOpeners();
}

void RateUsScript::SendMail() {
    auto to = ll::settings().get("feedbackEmail");
    if (!to || !ll::app().openUrl("mailto:" + ll::escapeMailRecipient(*to) +
                                  "?subject=" + MyEscapeURL(ll::app().productName()))) {
        ll::logInfo("Feedback: no usable recipient is configured (setting feedbackEmail)");
        if (auto* b = control("SendMail")) ll::hideInLine(*b, ll::Axis::Horizontal);
        return;
    }
    ll::prefs().setInt(PrefKeys::Rated, 1);
    hideOpeners();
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

void ExitScript::onStart() {
    auto* fm = FirebaseManager::instance.get();
    if (!fm || fm->firbaseConfig.ourAppLink.empty()) {
        setShown(BannerImageBtn, false);
        return;
    }
    startRoutine("OurBannerShow", OurBannerShow());
}

void ExitScript::OurBannerClick() {
    auto* fm = FirebaseManager::instance.get();
    if (!fm || fm->firbaseConfig.ourAppLink.empty() ||
        !ll::app().openUrl(fm->firbaseConfig.ourAppLink)) {
        ll::logInfo("Promoted app: no usable link is configured (setting promo.ourAppLink)");
        setShown(BannerImageBtn, false);
    }
}

void ExitScript::bind(ll::ClassBuilder<ExitScript>& b) {
    b.field("BannerImageBtn", &ExitScript::BannerImageBtn)
        .op("exitYes", &ExitScript::exitYes)
        .op("exitNo", &ExitScript::exitNo)
        .op("ShowRate", &ExitScript::ShowRate)
        .op("OurBannerClick", &ExitScript::OurBannerClick)
        .routine("OurBannerShow", &ExitScript::OurBannerShow);
}
