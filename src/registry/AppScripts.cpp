#include "registry/AppScripts.h"

#include "driving/GameScript.h"
#include "monetization/AdsManager.h"
#include "monetization/FirebaseManager.h"
#include "monetization/OurAppBannerScript.h"
#include "registry/PlatformComponents.h"
#include "shell/GraphicsScript.h"
#include "shell/HomeScript.h"
#include "shell/LanguageScript.h"
#include "shell/LevelSelectionScript.h"
#include "shell/LogoScript.h"
#include "shell/PlaceholderScript.h"
#include "shell/RateUsScript.h"

void registerQuizScripts();
void registerLookupScripts();
void registerDrivingScripts();

void registerAppScripts() {
    static bool done = false;
    if (done) return;
    done = true;
    ll::registerPlatformComponents();
    ll::registerClass<LogoScript>("LogoScript");
    ll::registerClass<HomeScript>("HomeScript");
    ll::registerClass<LevelSelectionScript>("LevelSelectionScript");
    ll::registerClass<CategaryScript>("CategaryScript");
    ll::registerClass<RateUsScript>("RateUsScript");
    ll::registerClass<ExitScript>("ExitScript");
    ll::registerClass<FirebaseManager>("FirebaseManager");
    ll::registerClass<AdsManager>("AdsManager");
    ll::registerClass<OurAppBannerScript>("OurAppBannerScript");
    ll::registerClass<GameScript>("GameScript");
    ll::registerClass<PlaceholderScript>("PlaceholderScript");
    ll::registerClass<LanguageScript>("LanguageScript");
    ll::registerClass<GraphicsScript>("GraphicsScript");
    registerQuizScripts();
    registerLookupScripts();
    registerDrivingScripts();
}
