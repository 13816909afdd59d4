#include "monetization/FirebaseManager.h"

#include "platform/app/app.h"
#include "platform/core/log.h"
#include "platform/core/scenes.h"
#include "platform/core/settings.h"

ll::Ref<FirebaseManager> FirebaseManager::instance;

void FirebaseManager::onCreate() {
    // The record's two addresses are settings of the maker's.
    if (firbaseConfig.ourAppLink.empty())
        firbaseConfig.ourAppLink = ll::settings().getOr("promo.ourAppLink", "");
    if (firbaseConfig.ourAppIcon.empty())
        firbaseConfig.ourAppIcon = ll::settings().getOr("promo.ourAppIcon", "");
    if (firebaseDbUrl.empty()) firebaseDbUrl = ll::settings().getOr("remote.databaseUrl", "");
}

void FirebaseManager::onStart() {
    if (started_) return;
    started_ = true;
    instance = selfRef<FirebaseManager>();
    ll::scenes().dontDestroyOnLoad(object());
    if (!ll::app().internetReachable()) return;
    if (firebaseDbUrl.empty()) {
        ll::logInfo("Remote configuration: no database is configured; the defaults stay in force");
        return;
    }
    ll::logInfo(
        "Remote configuration: the database client is not part of this build; the defaults stay in "
        "force");
}

void FirebaseManager::bind(ll::ClassBuilder<FirebaseManager>& b) {
    b.field("firbaseConfig", &FirebaseManager::firbaseConfig)
        .field("isBannerLoaded", &FirebaseManager::isBannerLoaded)
        .field("isBannerShowedOnMain", &FirebaseManager::isBannerShowedOnMain)
        .field("ourAppInterstitialsList", &FirebaseManager::ourAppInterstitialsList);
}
