#include "platform/ads/test_ads.h"

#include "platform/app/engine.h"
#include "platform/core/files.h"
#include "platform/core/log.h"
#include "platform/core/scene_loader.h"
#include "platform/core/settings.h"
#include "platform/core/strings.h"
#include "platform/ui/widgets.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace ll {

namespace {

constexpr const char* kLayout = "/scenes/parts/test_ads.json";
constexpr const char* kNoFill = "No fill.";
constexpr const char* kOffline = "Network error.";
constexpr const char* kShowFailed = "The test ad could not be shown.";
// Banner sizes are density-independent pixels; the reference screen is a
// phone held sideways at about 1.5 units per pixel.
constexpr float kUnitsPerDp = 1.5f;
constexpr double kEpsilon = 1e-9;

std::optional<double> number(const Settings& s, const char* key, double lo, double hi) {
    auto text = s.get(key);
    if (!text) return std::nullopt;
    double v = 0;
    auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), v);
    if (ec != std::errc() || end != text->data() + text->size() || !(v >= lo && v <= hi)) {
        logError(fmt::format("Settings: {} must be a number from {} to {}; \"{}\" is ignored", key,
                             lo, hi, *text));
        return std::nullopt;
    }
    return v;
}

const char* panelOf(AdFormat f) {
    switch (f) {
        case AdFormat::Interstitial:
            return "TestInterstitial";
        case AdFormat::Rewarded:
            return "TestRewarded";
        case AdFormat::Second:
            return "TestSecondNetwork";
        default:
            return "";
    }
}

}  // namespace

const char* adFormatName(AdFormat f) {
    switch (f) {
        case AdFormat::Interstitial:
            return "interstitial";
        case AdFormat::Rewarded:
            return "rewarded";
        case AdFormat::Banner:
            return "banner";
        case AdFormat::Native:
            return "native";
        case AdFormat::Second:
            return "second";
    }
    return "";
}

std::optional<AdFormat> adFormatByName(std::string_view name) {
    for (int i = 0; i < kAdFormats; ++i)
        if (name == adFormatName(static_cast<AdFormat>(i))) return static_cast<AdFormat>(i);
    return std::nullopt;
}

// ---- one advertisement ----------------------------------------------------------

struct TestAdProvider::Ad : std::enable_shared_from_this<Ad> {
    enum class State { Idle, Loading, Loaded, Showing, Used };
    TestAdProvider* provider = nullptr;
    AdFormat format = AdFormat::Interstitial;
    std::string unitId;
    State state = State::Idle;
    double readyAt = 0;
    bool destroyed = false;
    AdSize size;
    AdPosition position = AdPosition::Bottom;

    // Raise the public events; set by the kind that wraps this state.
    std::function<void()> loaded, opening, closed, leaving;
    std::function<void(const std::string&)> failedToLoad, failedToShow;
    std::function<void(const Reward&)> earned;
    std::function<void(std::shared_ptr<const UnifiedNativeAd>)> nativeLoaded;

    // Queues a raise for the main thread; nothing once the ad is destroyed.
    template <class F>
    void emit(F raise) {
        provider->post([w = weak_from_this(), raise] {
            if (auto a = w.lock(); a && !a->destroyed) raise(*a);
        });
    }
    void load() { provider->startLoad(*this); }
    void show() { provider->requestShow(*this); }
    bool isLoaded() const { return state == State::Loaded && !destroyed; }
};

namespace {

using Ad = TestAdProvider::Ad;

template <class Kind>
std::shared_ptr<Ad> makeAd(TestAdProvider* provider, AdFormat format, const std::string& unitId,
                           const std::shared_ptr<Kind>& kind) {
    auto ad = std::make_shared<Ad>();
    ad->provider = provider;
    ad->format = format;
    ad->unitId = unitId;
    std::weak_ptr<Kind> w = kind;
    // Each raise holds the kind alive: a handler may drop the last other handle.
    auto on = [w](auto member) {
        return [w, member](auto&&... args) {
            if (auto k = w.lock()) ((*k).*member).invoke(args...);
        };
    };
    if constexpr (requires { kind->onAdLoaded; }) ad->loaded = on(&Kind::onAdLoaded);
    if constexpr (requires { kind->onAdFailedToLoad; })
        ad->failedToLoad = on(&Kind::onAdFailedToLoad);
    if constexpr (requires { kind->onAdOpening; }) ad->opening = on(&Kind::onAdOpening);
    if constexpr (requires { kind->onAdClosed; }) ad->closed = on(&Kind::onAdClosed);
    if constexpr (requires { kind->onAdLeavingApplication; })
        ad->leaving = on(&Kind::onAdLeavingApplication);
    if constexpr (requires { kind->onAdFailedToShow; })
        ad->failedToShow = on(&Kind::onAdFailedToShow);
    if constexpr (requires { kind->onUserEarnedReward; })
        ad->earned = on(&Kind::onUserEarnedReward);
    if constexpr (requires { kind->onUnifiedNativeAdLoaded; })
        ad->nativeLoaded = on(&Kind::onUnifiedNativeAdLoaded);
    return ad;
}

class TestInterstitial : public InterstitialAd {
  public:
    std::shared_ptr<Ad> ad;
    void loadAd(const AdRequest&) override { ad->load(); }
    bool isLoaded() const override { return ad->isLoaded(); }
    void show() override { ad->show(); }
    void destroy() override { ad->destroyed = true; }
};

class TestRewarded : public RewardedAd {
  public:
    std::shared_ptr<Ad> ad;
    ~TestRewarded() override { ad->destroyed = true; }
    void loadAd(const AdRequest&) override { ad->load(); }
    bool isLoaded() const override { return ad->isLoaded(); }
    void show() override { ad->show(); }
};

class TestBanner : public BannerView {
  public:
    std::shared_ptr<Ad> ad;
    ~TestBanner() override { ad->destroyed = true; }
    void loadAd(const AdRequest&) override { ad->load(); }
    void destroy() override { ad->destroyed = true; }
    bool isShowing() const override { return ad->isLoaded(); }
};

class TestNativeLoader : public AdLoader {
  public:
    std::shared_ptr<Ad> ad;
    ~TestNativeLoader() override { ad->destroyed = true; }
    void loadAd(const AdRequest&) override { ad->load(); }
};

class TestSecondNetwork : public SecondAdNetwork {
  public:
    std::shared_ptr<Ad> ad;
    bool isReady() const override { return ad->isLoaded(); }
    void show() override { ad->show(); }
};

}  // namespace

// ---- the provider -----------------------------------------------------------------

TestAdProvider::TestAdProvider(const Settings& settings) : rng_(std::random_device{}()) {
    auto fill = number(settings, "ads.fillRate", 0, 1);
    auto delay = number(settings, "ads.loadDelay", 0, 600);
    auto fail = number(settings, "ads.showFailRate", 0, 1);
    for (auto& b : behaviour_) {
        if (fill) b.fillRate = *fill;
        if (delay) b.loadDelay = *delay;
        if (fail) b.showFailRate = *fail;
    }
    if (auto v = number(settings, "ads.videoSeconds", 0, 600)) videoSeconds = *v;
    auto face = std::make_shared<TestSecondNetwork>();
    second_ = std::make_shared<Ad>();
    second_->provider = this;
    second_->format = AdFormat::Second;
    second_->unitId = "default";
    face->ad = second_;
    secondFace_ = face;
}

TestAdProvider::~TestAdProvider() = default;

void TestAdProvider::initialize(const std::string& appId) {
    appId_ = appId;
    initialized_ = true;
    logInfo("Test ads: initialised for " + appId);
}

std::shared_ptr<InterstitialAd> TestAdProvider::createInterstitial(const std::string& unitId) {
    auto kind = std::make_shared<TestInterstitial>();
    kind->ad = makeAd(this, AdFormat::Interstitial, unitId, kind);
    ads_.push_back(kind->ad);
    return kind;
}

std::shared_ptr<RewardedAd> TestAdProvider::createRewarded(const std::string& unitId) {
    auto kind = std::make_shared<TestRewarded>();
    kind->ad = makeAd(this, AdFormat::Rewarded, unitId, kind);
    ads_.push_back(kind->ad);
    return kind;
}

std::shared_ptr<BannerView> TestAdProvider::createBanner(const std::string& unitId, AdSize size,
                                                         AdPosition position) {
    auto kind = std::make_shared<TestBanner>();
    kind->ad = makeAd(this, AdFormat::Banner, unitId, kind);
    kind->ad->size = size;
    kind->ad->position = position;
    ads_.push_back(kind->ad);
    return kind;
}

std::shared_ptr<AdLoader> TestAdProvider::createNativeLoader(const std::string& unitId) {
    auto kind = std::make_shared<TestNativeLoader>();
    kind->ad = makeAd(this, AdFormat::Native, unitId, kind);
    ads_.push_back(kind->ad);
    return kind;
}

SecondAdNetwork& TestAdProvider::secondNetwork() {
    return *secondFace_;
}

bool TestAdProvider::draw(double share) {
    if (share >= 1) return true;
    if (share <= 0) return false;
    return std::uniform_real_distribution<double>(0, 1)(rng_) < share;
}

void TestAdProvider::startLoad(Ad& ad) {
    if (ad.destroyed || ad.state == Ad::State::Loading || ad.state == Ad::State::Showing) return;
    ad.state = Ad::State::Loading;
    ad.readyAt = now_ + behaviour(ad.format).loadDelay;
}

void TestAdProvider::requestShow(Ad& ad) {
    const char* format = adFormatName(ad.format);
    if (!ad.isLoaded()) {
        logInfo(std::string("Test ads: show asked of a ") + format + " that is not loaded");
        return;
    }
    if (!screen_.expired() || !opening_.expired()) {
        logInfo(std::string("Test ads: a full-screen ad is up; the ") + format + " stays loaded");
        return;
    }
    if (draw(behaviour(ad.format).showFailRate)) {
        ad.state = Ad::State::Used;
        logInfo(std::string("Test ads: the ") + format + " failed to show");
        if (ad.failedToShow) ad.emit([](Ad& a) { a.failedToShow(kShowFailed); });
        if (ad.format == AdFormat::Second) ad.state = Ad::State::Idle;
        return;
    }
    ad.state = Ad::State::Showing;
    opening_ = ad.weak_from_this();
}

bool TestAdProvider::holdsScreen() const {
    return !screen_.expired();
}

std::string TestAdProvider::showing() const {
    auto ad = screen_.lock();
    return ad ? adFormatName(ad->format) : "";
}

double TestAdProvider::videoLeft() const {
    auto ad = screen_.lock();
    if (!ad || ad->format != AdFormat::Rewarded) return 0;
    return std::max(0.0, videoSeconds - (now_ - videoStart_));
}

bool TestAdProvider::loaded(AdFormat f) const {
    if (f == AdFormat::Second) return second_->isLoaded();
    return std::any_of(ads_.begin(), ads_.end(), [f](const std::weak_ptr<Ad>& w) {
        auto a = w.lock();
        return a && a->format == f && a->isLoaded();
    });
}

Object* TestAdProvider::overlay(Engine& engine) {
    if (Object* o = overlay_.get()) return o;
    std::string file = engine.assetDir() + kLayout;
    auto text = readFile(file, 1u << 20);
    if (!text) {
        logError("Test ads: cannot read " + file);
        return nullptr;
    }
    std::unique_ptr<Scene> scene;
    try {
        // The app's own tables: the overlay reads in the chosen language and follows a change.
        scene = loadSceneText(*text, file, "TestAds", engine.assetDir(),
                              &engine.scenes().persistent(), &engine.strings());
    } catch (const BindError& e) {
        logError(std::string("Test ads: ") + e.what());
        return nullptr;
    }
    Object* root = scene->findPath("TestAds");
    if (!root) return nullptr;
    auto kept = scene->takeRoot(root);
    engine.scenes().persistent().addRoot(kept);
    overlay_ = kept->ref();
    auto listen = [&](const char* path, std::function<void()> fn) {
        if (Object* o = kept->findPath(path))
            if (auto* b = o->getComponent<Button>()) b->onClick.add(std::move(fn));
    };
    for (const char* panel : {"TestInterstitial", "TestRewarded", "TestSecondNetwork"})
        listen((std::string(panel) + "/Close").c_str(), [this] { closeScreen(); });
    listen("TestInterstitial/Card/CallToAction", [this] { clickScreen(); });
    listen("TestSecondNetwork/Card/CallToAction", [this] { clickScreen(); });
    listen("TestBanner", [this] { clickBanner(); });
    return kept.get();
}

Object* TestAdProvider::part(const char* path) const {
    Object* o = overlay_.get();
    return o ? o->findPath(path) : nullptr;
}

void TestAdProvider::setText(const char* path, const std::string& text) const {
    if (Object* o = part(path))
        if (auto* t = o->getComponent<Text>()) t->text = text;
}

void TestAdProvider::open(Engine& engine, Ad& ad) {
    opening_.reset();
    if (ad.destroyed) return;
    Object* root = overlay(engine);
    Object* panel = root ? root->findPath(panelOf(ad.format)) : nullptr;
    if (!panel) {
        ad.state = Ad::State::Used;
        return;
    }
    panel->setActive(true);
    if (ad.format == AdFormat::Interstitial) setText("TestInterstitial/Card/Unit", ad.unitId);
    if (ad.format == AdFormat::Rewarded) {
        setText("TestRewarded/Unit", ad.unitId);
        videoStart_ = now_;
        rewardGiven_ = false;
        updateVideo();
    }
    screen_ = ad.weak_from_this();
    recordShow(adFormatName(ad.format), ad.unitId);
    if (ad.opening) ad.emit([](Ad& a) { a.opening(); });
}

// The reward's type in the learner's language where the tables name it
// ("ads.reward.seconds"), else as the advertisement reports it.
static std::string rewardTypeText(const std::string& type) {
    const std::string key = "ads.reward." + type;
    return strings().has(key) ? tr(key) : type;
}

void TestAdProvider::updateVideo() {
    double left = videoLeft();
    bool done = left <= kEpsilon;
    setText("TestRewarded/Screen/Countdown", done ? "✓" : fmt::format("{}", std::ceil(left)));
    setText("TestRewarded/Screen/Status",
            done ? tr("ads.rewardEarned", {{"amount", fmt::format("{}", reward.amount)},
                                           {"type", rewardTypeText(reward.type)}})
                 : tr("ads.watchToTheEnd"));
    if (Object* fill = part("TestRewarded/Track/Fill")) {
        double share = videoSeconds > 0 ? 1 - left / videoSeconds : 1;
        fill->rect().anchorMax.x = static_cast<float>(std::clamp(share, 0.0, 1.0));
    }
    auto ad = screen_.lock();
    if (done && !rewardGiven_ && ad) {
        rewardGiven_ = true;
        Reward r = reward;
        ad->emit([r](Ad& a) { a.earned(r); });
    }
}

void TestAdProvider::closeScreen() {
    auto ad = screen_.lock();
    screen_.reset();
    for (const char* panel : {"TestInterstitial", "TestRewarded", "TestSecondNetwork"})
        if (Object* o = part(panel)) o->setActive(false);
    if (!ad) return;
    ad->state = Ad::State::Used;
    if (ad->format == AdFormat::Second) ad->state = Ad::State::Idle;  // loads its next one
    if (ad->closed) ad->emit([](Ad& a) { a.closed(); });
}

void TestAdProvider::clickScreen() {
    auto ad = screen_.lock();
    if (!ad) return;
    logInfo("Test ads: the call to action would open the advertiser's page; a test ad opens none");
    if (ad->leaving) ad->emit([](Ad& a) { a.leaving(); });
}

void TestAdProvider::clickBanner() {
    auto ad = banner_.lock();
    if (!ad || !ad->isLoaded()) return;
    logInfo("Test ads: the banner would open the advertiser's page; a test ad opens none");
    ad->emit([](Ad& a) {
        a.opening();
        a.leaving();
        a.closed();
    });
}

void TestAdProvider::placeBanner(Engine& engine) {
    auto ad = banner_.lock();
    bool show = ad && ad->isLoaded();
    if (!show) {
        if (Object* b = part("TestBanner")) b->setActive(false);
        return;
    }
    // Written each frame, so the headline follows a language chosen while the banner is up.
    auto writeHeadline = [&] {
        std::string headline =
            tr("ads.testBannerSize", {{"width", std::to_string(ad->size.width)},
                                      {"height", std::to_string(ad->size.height)}});
        if (Object* h = part("TestBanner/Headline"))
            if (auto* t = h->getComponent<Text>(); t && t->text != headline)
                t->text = std::move(headline);
    };
    if (bannerPlaced_) {
        writeHeadline();
        return;
    }
    Object* root = overlay(engine);
    Object* b = root ? root->findPath("TestBanner") : nullptr;
    if (!b) return;
    bannerPlaced_ = true;
    auto& rt = b->rect();
    float x = 0.5f, y = 1;
    switch (ad->position) {
        case AdPosition::Top:
            x = 0.5f, y = 0;
            break;
        case AdPosition::Bottom:
            x = 0.5f, y = 1;
            break;
        case AdPosition::TopLeft:
            x = 0, y = 0;
            break;
        case AdPosition::TopRight:
            x = 1, y = 0;
            break;
        case AdPosition::BottomLeft:
            x = 0, y = 1;
            break;
        case AdPosition::BottomRight:
            x = 1, y = 1;
            break;
        case AdPosition::Center:
            x = 0.5f, y = 0.5f;
            break;
    }
    rt.anchorMin = rt.anchorMax = rt.pivot = {x, y};
    rt.anchoredPosition = {};
    rt.sizeDelta = {static_cast<float>(ad->size.width) * kUnitsPerDp,
                    static_cast<float>(ad->size.height) * kUnitsPerDp};
    writeHeadline();
    b->setActive(true);
}

void TestAdProvider::update(Engine& engine, double realDt) {
    now_ += realDt;
    offline_ = !engine.app().internetReachable();
    std::erase_if(ads_, [](const std::weak_ptr<Ad>& w) { return w.expired(); });

    std::vector<std::shared_ptr<Ad>> live;
    for (auto& w : ads_)
        if (auto a = w.lock()) live.push_back(a);
    live.push_back(second_);
    if (second_->state == Ad::State::Idle) startLoad(*second_);

    for (auto& ad : live) {
        if (ad->destroyed || ad->state != Ad::State::Loading || now_ + kEpsilon < ad->readyAt)
            continue;
        bool filled = !offline_ && draw(behaviour(ad->format).fillRate);
        std::string why = offline_ ? kOffline : kNoFill;
        switch (ad->format) {
            case AdFormat::Native:
                ad->state = Ad::State::Idle;
                if (filled) {
                    auto n = std::make_shared<UnifiedNativeAd>();
                    n->headline = "Test native ad";
                    n->body = "A native advertisement with sample identifiers.";
                    n->callToAction = "Install";
                    n->advertiser = "Test advertiser";
                    n->starRating = 4.5;
                    ad->emit([n](Ad& a) { a.nativeLoaded(n); });
                }
                break;
            case AdFormat::Second:
                // The network keeps its placement filled by itself.
                ad->state = filled ? Ad::State::Loaded : Ad::State::Idle;
                break;
            default:
                ad->state = filled ? Ad::State::Loaded : Ad::State::Idle;
                if (filled && ad->format == AdFormat::Banner) {
                    banner_ = ad;
                    bannerPlaced_ = false;
                    recordShow("banner", ad->unitId);
                }
                if (filled)
                    ad->emit([](Ad& a) { a.loaded(); });
                else
                    ad->emit([why](Ad& a) { a.failedToLoad(why); });
                break;
        }
    }

    if (auto ad = opening_.lock()) open(engine, *ad);
    if (auto ad = screen_.lock()) {
        if (ad->destroyed) {
            closeScreen();
        } else {
            if (ad->format == AdFormat::Rewarded) updateVideo();
            if (engine.input().backKeyDown()) closeScreen();
        }
    } else if (overlay_) {
        // The advertisement went away while up: nothing may stay on screen.
        for (const char* panel : {"TestInterstitial", "TestRewarded", "TestSecondNetwork"})
            if (Object* o = part(panel); o && o->activeSelf()) o->setActive(false);
    }
    placeBanner(engine);
}

}  // namespace ll
