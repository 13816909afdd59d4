// The remote-configuration loader. It lives for the whole run (its object
// survives scene loads) and holds the one configuration record. With no
// database configured, or without a network at start, it stays offline for
// the run and the record keeps its defaults.
#pragma once

#include "monetization/FirebaseDBConfig.h"
#include "platform/core/script.h"

#include <string>
#include <vector>

class FirebaseManager : public ll::Script {
  public:
    static ll::Ref<FirebaseManager> instance;
    FirebaseDBConfig firbaseConfig;
    std::string firebaseDbUrl;
    bool isBannerLoaded = false;
    bool isBannerShowedOnMain = false;
    std::vector<OurAppInterstitials> ourAppInterstitialsList;

    void onCreate() override;
    void onStart() override;
    static void bind(ll::ClassBuilder<FirebaseManager>& b);

  private:
    bool started_ = false;
};
