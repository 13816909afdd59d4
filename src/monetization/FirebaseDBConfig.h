// The remote configuration record and the promoted-app entry.
//
// Every switch is text: it is on only when it reads "true" exactly. All start
// as "false", so until remote values arrive (and for the whole run when they
// never do) every advertisement and promotion behind a switch stays off.
#pragma once

#include "platform/core/reflect.h"

#include <cstdint>
#include <string>
#include <string_view>

// True only for the exact text "true" (ordinal, case-sensitive).
inline bool isSwitchOn(std::string_view value) {
    return value == "true";
}

class FirebaseDBConfig {
  public:
    std::string enableBannerAd = "false";
    std::string enableInterstitialOnLevelSelection = "false";
    std::string enableInterstitials = "false";
    std::string enableNativeAds = "false";
    std::string enableOurAppsBanner = "false";
    std::string enableRewardVideo = "false";
    std::string enableRotationAdsPolicy = "false";
    std::string enableUnityAds = "false";
    std::string interstitialOnLaunch = "false";
    std::int32_t ratingFrequency = 1;
    std::int32_t rateFreq = 0;
    std::string ourAppLink;  // a setting: promo.ourAppLink
    std::string ourAppIcon;  // a setting: promo.ourAppIcon
};

class OurAppInterstitials {
  public:
    OurAppInterstitials() = default;
    OurAppInterstitials(std::string icon_, std::string link_)
        : icon(std::move(icon_)), link(std::move(link_)) {}
    std::string icon;
    std::string link;
};

template <>
struct ll::FieldCodec<FirebaseDBConfig> {
    static ll::Json toJson(const FirebaseDBConfig& c);
    static void fromJson(const ll::Json& j, FirebaseDBConfig& c, ll::BindContext& ctx);
};

template <>
struct ll::FieldCodec<OurAppInterstitials> {
    static ll::Json toJson(const OurAppInterstitials& e) {
        return {{"icon", e.icon}, {"link", e.link}};
    }
    static void fromJson(const ll::Json& j, OurAppInterstitials& e, ll::BindContext&);
};
