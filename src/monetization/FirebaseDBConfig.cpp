#include "monetization/FirebaseDBConfig.h"

namespace {

// Member name, then the field, for the text switches.
const std::pair<const char*, std::string FirebaseDBConfig::*> kTextFields[] = {
    {"enableBannerAd", &FirebaseDBConfig::enableBannerAd},
    {"enableInterstitialOnLevelSelection", &FirebaseDBConfig::enableInterstitialOnLevelSelection},
    {"enableInterstitials", &FirebaseDBConfig::enableInterstitials},
    {"enableNativeAds", &FirebaseDBConfig::enableNativeAds},
    {"enableOurAppsBanner", &FirebaseDBConfig::enableOurAppsBanner},
    {"enableRewardVideo", &FirebaseDBConfig::enableRewardVideo},
    {"enableRotationAdsPolicy", &FirebaseDBConfig::enableRotationAdsPolicy},
    {"enableUnityAds", &FirebaseDBConfig::enableUnityAds},
    {"interstitialOnLaunch", &FirebaseDBConfig::interstitialOnLaunch},
    {"ourAppLink", &FirebaseDBConfig::ourAppLink},
    {"ourAppIcon", &FirebaseDBConfig::ourAppIcon},
};

}  // namespace

ll::Json ll::FieldCodec<FirebaseDBConfig>::toJson(const FirebaseDBConfig& c) {
    ll::Json j = ll::Json::object();
    for (auto& [name, field] : kTextFields) j[name] = c.*field;
    j["ratingFrequency"] = c.ratingFrequency;
    j["rateFreq"] = c.rateFreq;
    return j;
}

void ll::FieldCodec<FirebaseDBConfig>::fromJson(const ll::Json& j, FirebaseDBConfig& c,
                                                ll::BindContext&) {
    if (!j.is_object()) throw ll::BindError("expected an object of record members");
    for (auto it = j.begin(); it != j.end(); ++it) {
        bool done = false;
        for (auto& [name, field] : kTextFields) {
            if (it.key() != name) continue;
            if (!it->is_string()) throw ll::BindError(std::string("'") + name + "' must be a text");
            c.*field = it->get<std::string>();
            done = true;
        }
        if (done) continue;
        if (it.key() == "ratingFrequency" || it.key() == "rateFreq") {
            if (!it->is_number_integer())
                throw ll::BindError("'" + it.key() + "' must be a whole number");
            (it.key() == "ratingFrequency" ? c.ratingFrequency : c.rateFreq) =
                it->get<std::int32_t>();
            continue;
        }
        throw ll::BindError("no record member '" + it.key() + "'");
    }
}

void ll::FieldCodec<OurAppInterstitials>::fromJson(const ll::Json& j, OurAppInterstitials& e,
                                                   ll::BindContext&) {
    if (!j.is_object()) throw ll::BindError("expected {\"icon\": ..., \"link\": ...}");
    e.icon = j.value("icon", "");
    e.link = j.value("link", "");
}
