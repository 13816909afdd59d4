#include "monetization/OurAppBannerScript.h"

#include "monetization/FirebaseManager.h"
#include "platform/app/app.h"
#include "platform/core/address_rules.h"
#include "platform/core/log.h"
#include "platform/net/web.h"
#include "platform/render/pictures.h"
#include "platform/ui/tween.h"
#include "platform/ui/widgets.h"
#include "shell/HomeScript.h"

ll::Ref<OurAppBannerScript> OurAppBannerScript::instance;

namespace {

std::string ourAppIcon() {
    auto* fm = FirebaseManager::instance.get();
    return fm ? fm->firbaseConfig.ourAppIcon : std::string();
}

bool showing(const ll::Ref<ll::Object>& o) {
    auto* obj = o.get();
    return obj && obj->activeInHierarchy();
}

}  // namespace

bool setDownloadedPicture(ll::Object& button, const std::string& name, std::string bytes) {
    auto* image = button.getComponent<ll::Image>();
    if (!image) return false;
    image->sprite.name = ll::storeRuntimePicture(name, std::move(bytes));
    return true;
}

void OurAppBannerScript::onCreate() {
    instance = selfRef<OurAppBannerScript>();
}

ll::Routine OurAppBannerScript::setImage() {
    // A banner whose store link is missing or refused would be a control
    // that does nothing: it is not shown.
    auto* fm = FirebaseManager::instance.get();
    if (auto link = ll::checkLink(fm ? fm->firbaseConfig.ourAppLink : std::string()); !link) {
        ll::logInfo("Our-app banner: not shown, its store link is missing or refused");
        object().setActive(false);
        co_return;
    }
    auto request = ll::web().getImage(ourAppIcon());
    ll::WebRequest* r = request.get();
    auto ended = [r] { return r->done(); };
    co_await ll::waitUntil(ended);
    if (request->isNetworkError() || request->isHttpError()) {
        ll::logInfo("Our-app banner: " + request->error());
        object().setActive(false);
        co_return;
    }
    HomeScript* home = HomeScript::instance.get();
    if (!home || !showing(home->mainScreenPanel)) co_return;
    ll::Object* panel = BannerPNLBtn.get();
    if (!panel) co_return;
    panel->setActive(true);
    if (auto* image = BannerImageBtn.get())
        setDownloadedPicture(*image, "OurAppBanner", request->text());
    ll::scaleIn(*panel, 0.5, 0.8, ll::Ease::OutElastic);
    if (auto* close = BannerCloseBtn.get()) ll::scaleIn(*close, 2.0, 0.8, ll::Ease::OutElastic);
}

void OurAppBannerScript::show() {
    startRoutine("setImage", setImage());
}

void OurAppBannerScript::GotoPlayStore() {
    auto* fm = FirebaseManager::instance.get();
    std::string link = fm ? fm->firbaseConfig.ourAppLink : std::string();
    if (link.empty())
        ll::logInfo("Promoted app: no link is configured (setting promo.ourAppLink)");
    else
        ll::app().openUrl(link);
    if (auto* panel = BannerPNLBtn.get()) panel->setActive(false);
}

void OurAppBannerScript::closeBanner() {
    if (auto* panel = BannerPNLBtn.get()) panel->setActive(false);
}

void OurAppBannerScript::bind(ll::ClassBuilder<OurAppBannerScript>& b) {
    b.field("BannerPNLBtn", &OurAppBannerScript::BannerPNLBtn)
        .field("BannerImageBtn", &OurAppBannerScript::BannerImageBtn)
        .field("BannerCloseBtn", &OurAppBannerScript::BannerCloseBtn)
        .op("show", &OurAppBannerScript::show)
        .op("GotoPlayStore", &OurAppBannerScript::GotoPlayStore)
        .op("closeBanner", &OurAppBannerScript::closeBanner)
        .routine("setImage", &OurAppBannerScript::setImage);
}

ll::Routine fillOurAppButton(ll::Script& owner, ll::Ref<ll::Object> button) {
    auto request = ll::web().getImage(ourAppIcon());
    ll::WebRequest* r = request.get();
    auto ended = [r] { return r->done(); };
    co_await ll::waitUntil(ended);
    if (request->isNetworkError() || request->isHttpError()) {
        ll::logInfo("Promoted-app button: " + request->error());
        // A screen script that holds the button (one on the screen's canvas)
        // stays: hiding it would take the whole screen away.
        ll::Object* b = button.get();
        bool holdsButton = false;
        for (ll::Object* o = b; o && !holdsButton; o = o->parent())
            holdsButton = o == &owner.object();
        if (!holdsButton) owner.object().setActive(false);
        co_return;
    }
    ll::Object* b = button.get();
    if (!b) co_return;
    b->setActive(true);
    setDownloadedPicture(*b, "OurAppButton", request->text());
    if (ll::Object* caption = b->findChild("Label")) caption->setActive(false);
}
