// The remote-configuration loader. It lives for the whole run (its object
// survives scene loads) and holds the one configuration record. At start it
// signs in to the hosted database anonymously and subscribes to one location
// per setting; from then on every change in the database reaches the record
// (on the main thread, between frames). Without a network at start, or with
// no database configured, it stays offline for the run and the record keeps
// its defaults.
#pragma once

#include "common/Constants.h"
#include "monetization/FirebaseDBConfig.h"
#include "platform/core/script.h"
#include "platform/remote/database.h"
#include "platform/remote/messaging.h"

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
    // The promoted-app positions walk 0 to TOTALOURADCOUNT.
    static constexpr std::size_t kMaxPromotedApps = Constants::TOTALOURADCOUNT + 1;

    void onCreate() override;
    void onStart() override;

    // Subscribes to every location the record is read from, below `reference`.
    void getDBData(const ll::DatabaseReference& reference);
    void HandleChildAdded(const ll::ChildChangedEventArgs& args);
    void OnTokenReceived(const ll::TokenReceivedEventArgs& e);
    void OnMessageReceived(const ll::MessageReceivedEventArgs& e);

    static void bind(ll::ClassBuilder<FirebaseManager>& b);

  private:
    bool promotedAppsCapped_ = false;
    void signIn();
    void onValueChanged(std::size_t setting, const ll::ValueChangedEventArgs& args);
    bool started_ = false;
};
