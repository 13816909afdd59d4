// The advertising identifiers: the application identifier and one unit per
// kind of advertisement, for Android and for iOS. The defaults are the
// advertising SDK's published sample identifiers, which always serve test
// advertisements. Only the `android` members are used, on every platform;
// the others are carried as laid out. A scene layout sets any member
// ({"android": "ca-app-pub-…"}); the settings ads.appId, ads.interstitialId,
// ads.rewardedId, ads.bannerId and ads.nativeId replace the `android` ones.
#pragma once

#include "platform/core/reflect.h"

#include <array>
#include <string>
#include <utility>

class AppIds {
  public:
    std::string android = "ca-app-pub-3940256099942544~3347511713";
    std::string IOS = "ca-app-pub-3940256099942544~1458002511";
    std::string other = "unexpected_platform";
    static constexpr std::array<std::pair<const char*, std::string AppIds::*>, 3> members{
        {{"android", &AppIds::android}, {"IOS", &AppIds::IOS}, {"other", &AppIds::other}}};
};

// The unit records share one shape: android, IOS and an unused editor member.
template <class Self>
class UnitIds {
  public:
    std::string android;
    std::string IOS;
    std::string editor = "unused";
    static constexpr std::array<std::pair<const char*, std::string UnitIds::*>, 3> members{
        {{"android", &UnitIds::android}, {"IOS", &UnitIds::IOS}, {"editor", &UnitIds::editor}}};

  protected:
    UnitIds(std::string a, std::string i) : android(std::move(a)), IOS(std::move(i)) {}
};

class InterstitialAdIds : public UnitIds<InterstitialAdIds> {
  public:
    InterstitialAdIds()
        : UnitIds("ca-app-pub-3940256099942544/1033173712",
                  "ca-app-pub-3940256099942544/4411468910") {}
};

class BannerAdIds : public UnitIds<BannerAdIds> {
  public:
    BannerAdIds()
        : UnitIds("ca-app-pub-3940256099942544/6300978111",
                  "ca-app-pub-3940256099942544/2934735716") {}
};

class NativeAdIds : public UnitIds<NativeAdIds> {
  public:
    NativeAdIds()
        : UnitIds("ca-app-pub-3940256099942544/2247696110",
                  "ca-app-pub-3940256099942544/3986624511") {}
};

class RewardVideoAdIds : public UnitIds<RewardVideoAdIds> {
  public:
    RewardVideoAdIds()
        : UnitIds("ca-app-pub-3940256099942544/5224354917",
                  "ca-app-pub-3940256099942544/1712485313") {}
};

template <class T>
struct IdRecordCodec {
    static ll::Json toJson(const T& r) {
        ll::Json j = ll::Json::object();
        for (auto& [name, member] : T::members) j[name] = r.*member;
        return j;
    }
    static void fromJson(const ll::Json& j, T& r, ll::BindContext&) {
        if (!j.is_object()) throw ll::BindError("expected an object of identifiers");
        for (auto it = j.begin(); it != j.end(); ++it) {
            bool known = false;
            for (auto& [name, member] : T::members) {
                if (it.key() != name) continue;
                if (!it->is_string()) throw ll::BindError("'" + it.key() + "' must be a text");
                r.*member = it->template get<std::string>();
                known = true;
            }
            if (!known) throw ll::BindError("no identifier member '" + it.key() + "'");
        }
    }
};

template <>
struct ll::FieldCodec<AppIds> : IdRecordCodec<AppIds> {};
template <>
struct ll::FieldCodec<InterstitialAdIds> : IdRecordCodec<InterstitialAdIds> {};
template <>
struct ll::FieldCodec<BannerAdIds> : IdRecordCodec<BannerAdIds> {};
template <>
struct ll::FieldCodec<NativeAdIds> : IdRecordCodec<NativeAdIds> {};
template <>
struct ll::FieldCodec<RewardVideoAdIds> : IdRecordCodec<RewardVideoAdIds> {};
