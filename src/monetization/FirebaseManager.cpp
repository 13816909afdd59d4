#include "monetization/FirebaseManager.h"

#include "platform/app/app.h"
#include "platform/core/address_rules.h"
#include "platform/core/log.h"
#include "platform/core/scenes.h"
#include "platform/core/settings.h"
#include "platform/core/text.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>

ll::Ref<FirebaseManager> FirebaseManager::instance;

namespace {

// The locations the record is read from, in subscription order, and what
// each handler does with the value.
struct Setting {
    const char* path;
    std::string FirebaseDBConfig::*text;  // null: ratingFrequency, a whole number
    ll::LogLevel errorLevel;
    bool marksBannerLoaded;
};

const Setting kSettings[] = {
    {"enableBannerAd", &FirebaseDBConfig::enableBannerAd, ll::LogLevel::Info, false},
    {"enableInterstitialOnLevelSelection", &FirebaseDBConfig::enableInterstitialOnLevelSelection,
     ll::LogLevel::Info, false},
    {"enableInterstitials", &FirebaseDBConfig::enableInterstitials, ll::LogLevel::Info, false},
    {"enableNativeAds", &FirebaseDBConfig::enableNativeAds, ll::LogLevel::Info, false},
    {"enableOurAppsBanner", &FirebaseDBConfig::enableOurAppsBanner, ll::LogLevel::Info, true},
    {"enableRewardVideo", &FirebaseDBConfig::enableRewardVideo, ll::LogLevel::Info, false},
    {"enableRotationAdsPolicy", &FirebaseDBConfig::enableRotationAdsPolicy, ll::LogLevel::Info,
     false},
    {"enableUnityAds", &FirebaseDBConfig::enableUnityAds, ll::LogLevel::Info, false},
    {"interstitialOnLaunch", &FirebaseDBConfig::interstitialOnLaunch, ll::LogLevel::Info, false},
    {"ratingFrequency", nullptr, ll::LogLevel::Info, false},
    {"OurAppsSlides/ourApp1icon", &FirebaseDBConfig::ourAppIcon, ll::LogLevel::Error, false},
    {"OurAppsSlides/ourApp1Link", &FirebaseDBConfig::ourAppLink, ll::LogLevel::Error, false},
};

constexpr const char* kInterstitials = "OurAppsInterstitial";
constexpr std::size_t kLoggedJson = 2000;

// A database value in its text form: texts as stored, numbers as their
// decimal digits, booleans as "True" or "False". Objects and lists have none.
std::optional<std::string> textForm(const ll::Json& v) {
    if (v.is_string()) return v.get<std::string>();
    if (v.is_boolean()) return v.get<bool>() ? "True" : "False";
    if (v.is_number_integer()) return v.dump();
    if (v.is_number_float()) {
        double d = v.get<double>();
        if (!std::isfinite(d)) return std::nullopt;
        if (d == std::floor(d) && std::fabs(d) < 1e15) return std::to_string(std::llround(d));
        char buf[32];
        auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d);
        return std::string(buf, end);
    }
    return std::nullopt;
}

// "ratingFrequency": a whole number within 32 bits, or a text holding one.
std::optional<std::int32_t> wholeNumber(const ll::Json& v) {
    constexpr auto lo = std::numeric_limits<std::int32_t>::min();
    constexpr auto hi = std::numeric_limits<std::int32_t>::max();
    if (v.is_number_integer()) {
        if (v.is_number_unsigned()) {
            auto u = v.get<std::uint64_t>();
            if (u > static_cast<std::uint64_t>(hi)) return std::nullopt;
            return static_cast<std::int32_t>(u);
        }
        auto i = v.get<std::int64_t>();
        if (i < lo || i > hi) return std::nullopt;
        return static_cast<std::int32_t>(i);
    }
    if (v.is_number_float()) {
        double d = v.get<double>();
        if (!std::isfinite(d) || d != std::floor(d) || d < lo || d > hi) return std::nullopt;
        return static_cast<std::int32_t>(d);
    }
    if (v.is_string()) {
        std::string s = v.get<std::string>();
        auto b = s.find_first_not_of(" \t\r\n");
        auto e = s.find_last_not_of(" \t\r\n");
        if (b == std::string::npos) return std::nullopt;
        std::string_view t(s.data() + b, e - b + 1);
        if (!t.empty() && t.front() == '+') t.remove_prefix(1);
        std::int32_t out = 0;
        auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), out);
        if (ec != std::errc() || end != t.data() + t.size()) return std::nullopt;
        return out;
    }
    return std::nullopt;
}

std::string shortened(std::string text) {
    if (text.size() > kLoggedJson) text = text.substr(0, kLoggedJson) + "…";
    return text;
}

const char* kindOf(const ll::Json& v) {
    if (v.is_object()) return "an object";
    if (v.is_array()) return "a list";
    if (v.is_boolean()) return "a boolean";
    if (v.is_number()) return "a number";
    return "a text";
}

}  // namespace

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
    // The device is online; whether the database's host can be reached is
    // known a few frames later. Unreachable at start means offline for the run.
    auto self = selfRef<FirebaseManager>();
    ll::database().checkReachable(firebaseDbUrl, [self](bool reachable) {
        if (auto* m = self.get(); m && reachable) m->signIn();
    });
}

void FirebaseManager::signIn() {
    auto self = selfRef<FirebaseManager>();
    ll::messaging().tokenReceived.add([self](const ll::TokenReceivedEventArgs& e) {
        if (auto* m = self.get()) m->OnTokenReceived(e);
    });
    ll::messaging().messageReceived.add([self](const ll::MessageReceivedEventArgs& e) {
        if (auto* m = self.get()) m->OnMessageReceived(e);
    });
    ll::database().signInAnonymously([self](const ll::SignInResult& task) {
        auto* m = self.get();
        if (!m) return;
        switch (task.status) {
            case ll::SignInResult::Status::Canceled:
                ll::logInfo("SignInAnonymouslyAsync was canceled.");
                return;
            case ll::SignInResult::Status::Faulted:
                ll::logInfo("SignInAnonymouslyAsync encountered an error: " + task.error);
                return;
            case ll::SignInResult::Status::Completed:
                ll::database().setDatabaseUrl(m->firebaseDbUrl);
                m->getDBData(ll::database().rootReference());
                return;
        }
    });
}

void FirebaseManager::getDBData(const ll::DatabaseReference& reference) {
    auto self = selfRef<FirebaseManager>();
    reference.child(kInterstitials).onChildAdded([self](const ll::ChildChangedEventArgs& args) {
        if (auto* m = self.get()) m->HandleChildAdded(args);
    });
    for (std::size_t k = 0; k < std::size(kSettings); ++k) {
        reference.child(kSettings[k].path)
            .onValueChanged([self, k](const ll::ValueChangedEventArgs& args) {
                if (auto* m = self.get()) m->onValueChanged(k, args);
            });
    }
}

void FirebaseManager::onValueChanged(std::size_t setting, const ll::ValueChangedEventArgs& args) {
    const Setting& s = kSettings[setting];
    if (args.databaseError) {
        ll::log().write(s.errorLevel, args.databaseError->message);
        return;
    }
    const ll::Json& v = args.snapshot.value();
    if (!s.text) {
        if (v.is_null()) {
            firbaseConfig.ratingFrequency = 0;
        } else if (auto n = wholeNumber(v)) {
            firbaseConfig.ratingFrequency = *n;
        } else {
            ll::logInfo(std::string("Remote configuration: \"") + s.path +
                        "\" is not a whole number; ratingFrequency keeps its value");
        }
        return;
    }
    // An empty location leaves the field, and the extra step, alone.
    if (v.is_null()) return;
    auto text = textForm(v);
    if (!text) {
        ll::logInfo(std::string("Remote configuration: \"") + s.path + "\" holds " + kindOf(v) +
                    ", not a value; the setting keeps its value");
        return;
    }
    if (s.text == &FirebaseDBConfig::ourAppIcon || s.text == &FirebaseDBConfig::ourAppLink) {
        // Addresses from the database follow the rules of the settings' links.
        if (auto link = ll::checkLink(*text); !link) {
            ll::logError(std::string("Remote configuration: \"") + s.path +
                         "\" is not a link the app opens or fetches (" + link.why +
                         "); the setting keeps its value");
            return;
        }
    }
    firbaseConfig.*(s.text) = std::move(*text);
    if (s.marksBannerLoaded) isBannerLoaded = true;
}

void FirebaseManager::HandleChildAdded(const ll::ChildChangedEventArgs& args) {
    if (args.databaseError) {
        ll::logError(args.databaseError->message);
        return;
    }
    ll::logInfo(shortened(args.snapshot.rawJsonValue()));
    const ll::Json& v = args.snapshot.value();
    if (!v.is_object()) {
        ll::logInfo("Remote configuration: the promoted-app entry \"" + args.snapshot.key() +
                    "\" is not an object; it is left out");
        return;
    }
    // A member that is missing or not a text reads as empty: the entry keeps
    // its place, and an empty address is a download that fails with a log line.
    auto member = [&](const char* name) {
        auto it = v.find(name);
        return it != v.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    std::string icon = member("icon"), link = member("link");
    // An address that breaks the link rules leaves its entry out: a picture
    // that opens nothing, or the wrong thing, is not shown.
    for (const std::string* address : {&icon, &link}) {
        if (address->empty()) continue;
        if (auto verdict = ll::checkLink(*address); !verdict) {
            ll::logError("Remote configuration: the promoted-app entry \"" +
                         ll::escapeForMessage(args.snapshot.key()) + "\" has an address the app "
                         "does not open or fetch (" + verdict.why + "); it is left out");
            return;
        }
    }
    // The app shows the first nine; more only cost memory and work.
    if (ourAppInterstitialsList.size() >= kMaxPromotedApps) {
        if (!promotedAppsCapped_)
            ll::logInfo("Remote configuration: more than " + std::to_string(kMaxPromotedApps) +
                        " promoted apps; the rest are left out");
        promotedAppsCapped_ = true;
        return;
    }
    ourAppInterstitialsList.emplace_back(icon, link);
}

void FirebaseManager::OnTokenReceived(const ll::TokenReceivedEventArgs&) {
    ll::logInfo("Received a registration token");
}

void FirebaseManager::OnMessageReceived(const ll::MessageReceivedEventArgs& e) {
    ll::logInfo("Received a new message from: " + e.message.from);
}

void FirebaseManager::bind(ll::ClassBuilder<FirebaseManager>& b) {
    b.field("firbaseConfig", &FirebaseManager::firbaseConfig)
        .field("firebaseDbUrl", &FirebaseManager::firebaseDbUrl)
        .field("isBannerLoaded", &FirebaseManager::isBannerLoaded)
        .field("isBannerShowedOnMain", &FirebaseManager::isBannerShowedOnMain)
        .field("ourAppInterstitialsList", &FirebaseManager::ourAppInterstitialsList);
}
