#include "lookup/API.h"

#include "common/Constants.h"
#include "lookup/Keyboard.h"
#include "lookup/RecentNumbers.h"
#include "monetization/AdsManager.h"
#include "platform/app/app.h"
#include "platform/core/address_rules.h"
#include "platform/core/base64.h"
#include "platform/core/clone.h"
#include "platform/core/files.h"
#include "platform/core/log.h"
#include "platform/core/scenes.h"
#include "platform/core/settings.h"
#include "platform/core/strings.h"
#include "platform/core/text.h"
#include "platform/core/utf8.h"
#include "platform/net/web.h"
#include "platform/ui/virtual_list.h"
#include "shell/RateUsScript.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <regex>

ll::Ref<API> API::apiinstance;

namespace {
// Far enough down to be off the screen in either layout (a portrait
// screen is up to twice as tall as a landscape one).
constexpr float kBelowTheScreen = 4000;

constexpr const char* kServicePath = "/countryswebservices_0306/authorization-info-new";
constexpr const char* kFileName = "vehdata.json";

// The answer's tags in the order of the result rows.
const char* const kRowTags[] = {"owner_name", "insUpto", "maker",     "regn_dt", "fuel_type",
                                "vh_class",   "rto",     "engine_no", "chasi_no"};

void setShown(const ll::Ref<ll::Object>& o, bool on) {
    if (auto* obj = o.get()) obj->setActive(on);
}

void setText(const ll::Ref<ll::Text>& t, const std::string& text) {
    if (auto* tt = t.get()) tt->text = text;
}

std::string trim(const std::string& s) {
    auto b = s.find_first_not_of(" \t\r\n\f\v");
    if (b == std::string::npos) return {};
    auto e = s.find_last_not_of(" \t\r\n\f\v");
    return s.substr(b, e - b + 1);
}

bool parsesAsInt32(const std::string& s) {
    std::int32_t v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    return ec == std::errc() && end == s.data() + s.size();
}

constexpr std::size_t kLoggedBodyBytes = 256;

std::string loggedBody(const std::string& body) {
    if (body.size() <= kLoggedBodyBytes) return body;
    return std::string(ll::cutUtf8(body, kLoggedBodyBytes)) + " … (" + std::to_string(body.size()) +
           " bytes in all)";
}

std::string filePath() {
    return ll::files().persistentDataPath() + "/" + kFileName;
}

void hideAll(const std::vector<ll::Ref<ll::Object>>& objects) {
    for (auto& o : objects) setShown(o, false);
}

// What the busy panel says when the request did not bring an answer. The
// transport's own cases keep their texts; an answer over the size cap and a
// redirect (form requests follow none) each say what happened.
std::string failureText(const ll::WebRequest& r) {
    using R = ll::WebRequest::Result;
    if (r.result() == R::DataProcessingError) return ll::tr("lookup.problem.tooLarge");
    if (r.result() == R::ProtocolError && r.responseCode() >= 300 && r.responseCode() < 400)
        return ll::tr("lookup.problem.redirect");
    if (r.isHttpError()) return ll::tr("lookup.problem.httpError");
    if (ll::web().failuresLookAlike()) return ll::tr("lookup.problem.unreachableFromPage");
    return ll::tr("lookup.problem.unreachable");
}

}  // namespace

// ---- start ----------------------------------------------------------------------

void API::onStart() {
    setDisplay("");
    apiinstance = selfRef<API>();
    setShown(request, true);
    setShown(reset, false);

    StringOne(ll::settings().getOr("lookup.account", ""));

    setShown(notConfigured, !serviceConfigured());
    if (!ll::settings().get("reportEmail")) hideAll(reportControls);

    loadRecent();

    if (auto* ads = AdsManager::adsManager.get()) ads->ShowRotationPolicyInterstitialAd();
}

void API::StringOne(const std::string& a) {
    string1 = scramble(a);
    string2 = scramble(ll::settings().getOr("lookup.password", ""));
    combineAuth();
}

void API::combineAuth() {
    char c1 = randomCapital();
    char c2 = randomCapital();
    char c3 = randomCapital();
    AuthText = std::string{c1, c2} + string1 + "~" + string2 + "+" + c3;
}

char API::randomCapital() {
    std::uniform_int_distribution<int> d(0, 25);
    return static_cast<char>('A' + d(rng_));
}

std::string API::scramble(const std::string& text) {
    std::string b = ll::base64Encode(text);
    std::string out = b;
    i = 1;
    for (std::size_t k = 0; k < b.size(); ++k) {
        out.insert(static_cast<std::size_t>(i), 1, randomCapital());
        i += 2;
    }
    return out;
}

void API::loadRecent() {
    std::string path = filePath();
    if (!ll::files().exists(path)) return;
    auto text = ll::files().readText(path, lookup::kMaxRecentFileBytes);
    lookup::RecentNumbers read;
    if (text)
        read = lookup::readRecentNumbers(*text);
    else
        read.problem = "cannot be read (or is larger than " +
                       std::to_string(lookup::kMaxRecentFileBytes >> 20) + " MB)";
    if (!read.readable) {
        // Keep the screen usable; the file is set aside before anything is
        // written over it, so the list is never lost without a word.
        fileUnreadable_ = true;
        ll::logWarning(std::string("Lookup: ") + kFileName + " " + read.problem +
                       "; the recent list stays empty");
        return;
    }
    if (read.skipped + read.merged + read.dropped > 0)
        ll::logInfo(std::string("Lookup: ") + kFileName + ": " + std::to_string(read.skipped) +
                    " entries no keypad can type skipped, " + std::to_string(read.merged) +
                    " second copies merged, " + std::to_string(read.dropped) +
                    " older numbers past the newest " + std::to_string(lookup::kMaxRecent) +
                    " left out");
    instance.vehInfoData = std::move(read.numbers);
    setShown(recentBtn, true);
    showRecent();
}

void API::showRecent() {
    ll::Object* templ = Button.get();
    ll::Object* into = contant.get();
    const auto& numbers = instance.vehInfoData;
    if (!templ || !into || numbers.empty()) return;
    // The template keeps the last number as its own text.
    if (templ->childCount() > 0)
        if (auto* t = templ->child(0)->getComponent<ll::Text>()) t->text = numbers.back();
    // Items are named after their numbers so that people and the driver can
    // tell them apart; the numbers are letters and digits only.
    ll::Ref<API> self = selfRef<API>();
    auto fill = [self](ll::Object& row, std::size_t k) {
        API* api = self.get();
        if (!api || k >= api->instance.vehInfoData.size()) return;
        const std::string& v = api->instance.vehInfoData[k];
        if (row.childCount() > 0)
            if (auto* t = row.child(0)->getComponent<ll::Text>()) t->text = v;
        row.setName(v);
    };
    if (auto* rows = into->getComponent<ll::VirtualList>()) {
        rows->setItems(numbers.size(), fill);
        return;
    }
    for (std::size_t k = 0; k < numbers.size(); ++k) {
        ll::Object* item = ll::instantiate(*templ, *into);
        fill(*item, k);
        item->setActive(true);
    }
}

// ---- search (the keypad's side) ------------------------------------------------------

std::string API::displayText() const {
    auto* t = Veh_Numb.get();
    return t ? t->text : std::string();
}

void API::setDisplay(const std::string& text) {
    setText(Veh_Numb, text);
}

bool API::matchesPattern(const std::string& text) {
    static const std::regex pattern("^[a-z]{2}[0-9]{1,2}[a-z]{1,3}[0-9]{1,4}$",
                                    std::regex::icase | std::regex::ECMAScript);
    std::string t = trim(text);
    // Letters and digits of ASCII only: the pattern must not depend on a locale.
    for (char c : t)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return std::regex_match(t, pattern);
}

void API::Request() {
    std::string d = displayText();
    std::string num;
    // Between key actions the display ends with the cursor markup, during
    // the pause after one with a plain "_". The typed-length limit keeps a
    // paused display far below 21 characters; the second test keeps a text
    // written from elsewhere from being cut to a negative length.
    if (d.size() >= 21 && d.size() >= Keyboard::kCursorMarkupLength) {
        num = d.substr(0, d.size() - Keyboard::kCursorMarkupLength);
    } else {
        auto at = d.find('_');
        num = at == std::string::npos ? d : d.substr(0, at);
    }
    ll::logInfo("check this " + num);
    if (!matchesPattern(num)) {
        ll::logInfo("Notmatch");
        return;
    }
    num = toUpperAscii(trim(num));
    lookedUp_ = num;
    setShown(keyboardon, false);
    setDisplay(num);
    setShown(loading, true);
    setText(number, num);
    combine();
}

void API::recent() {
    setShown(listNumbers, true);
    // A list closed and opened again gets its full ten seconds.
    cancelScheduled("Normalset");
    // Out of the list's way, below the screen.
    if (auto* k = keyboardon.get()) k->rect().anchoredPosition = {0, kBelowTheScreen};
    if (auto* kb = Keyboard::keyboardisntance.get()) kb->Clear();
    schedule("Normalset", 10);
}

void API::Normalset() {
    cancelScheduled("Normalset");  // closed by its button before the timer ran
    setShown(listNumbers, false);
    if (auto* k = keyboardon.get()) k->rect().anchoredPosition = {0, 0};
}

void API::buttone(ll::Text& name) {
    setDisplay(toUpperAscii(name.text));
    if (auto* kb = Keyboard::keyboardisntance.get()) {
        kb->alphabetFunction(displayText());
        kb->wordIndex = static_cast<int>(kb->currentWord().size()) - 1;
    }
    if (auto* k = keyboardon.get()) k->rect().anchoredPosition = {0, 0};
    setShown(listNumbers, false);
    Request();
}

// ---- the request ------------------------------------------------------------------------

void API::combine() {
    std::string t = displayText();
    std::size_t n = t.size();
    setlength = static_cast<int>(n) - 1;
    for (std::size_t k = 1; k < n; ++k) {
        std::string tail = t.substr(n - k);
        ll::logInfo("lastfour " + tail);
        if (!parsesAsInt32(tail)) {
            setlength = static_cast<int>(n - k);
            break;
        }
        ll::logInfo("numeric " + std::to_string(k));
    }
    auto cut = static_cast<std::size_t>(setlength) + 1;
    part3 = t.substr(0, cut);
    part4 = t.substr(cut);
    fullString = "reg1:" + part3 + "~reg2:" + part4;
    ll::logInfo("vehicle Combine : " + fullString);
    StringTwo(fullString);
}

void API::StringTwo(const std::string& a) {
    CookieText = scramble(a);
    ll::logInfo("vehicle Cookie : " + CookieText);
    startRoutine("Upload", Upload());
}

void API::showProblem(const std::string& message, bool canRetry) {
    setShown(loading, true);
    for (auto& p : busyParts) setShown(p, false);
    setText(lookupMessage, message);
    if (auto* m = lookupMessage.get()) m->object().setActive(true);
    setShown(retryUpload, canRetry);
}

void API::RetryUpload() {
    if (isRoutineRunning("Upload")) return;
    if (auto* m = lookupMessage.get()) m->object().setActive(false);
    setShown(retryUpload, false);
    for (auto& p : busyParts) setShown(p, true);
    startRoutine("Upload", Upload());
}

ll::Routine API::Upload() {
    auto base = ll::settings().get("lookup.baseUrl");
    if (!base || !ll::settings().get("lookup.account") || !ll::settings().get("lookup.password")) {
        ll::logInfo(
            "Lookup: no service is configured (settings lookup.baseUrl, lookup.account, "
            "lookup.password)");
        showProblem(ll::tr("lookup.problem.notConfigured"), false);
        co_return;
    }
    // Settings refuse such an address when they are read; this guards one set
    // in any other way, since the credentials go with every request.
    if (auto fit = ll::checkServiceBase(*base); !fit) {
        ll::logInfo("Lookup: lookup.baseUrl is not used: " + fit.why + "; nothing was sent");
        showProblem(ll::tr("lookup.problem.misconfigured"), false);
        co_return;
    }
    std::string url = *base;
    while (!url.empty() && url.back() == '/') url.pop_back();
    url += kServicePath;

    auto web = ll::web().postForm(url, {{"cookie", CookieText}, {"auth", AuthText}});
    // The routine's frame owns the request; the check only borrows it (g++ 12
    // mishandles lambdas holding owning captures inside co_await).
    ll::WebRequest* pending = web.get();
    co_await ll::waitUntil([pending] { return pending->done(); });
    if (web->isNetworkError() || web->isHttpError()) {
        ll::logInfo("Error Uploading : " + web->error());
        bool redirected = web->responseCode() >= 300 && web->responseCode() < 400;
        showProblem(failureText(*web), !redirected);
        co_return;
    }
    ll::logInfo("Form upload complete!");
    // The body names a person: at debug level only, and cut short.
    ll::logDebug(loggedBody(web->text()));
    req = web->text();
    web.reset();
    startRoutine("OnResponse", OnResponse());
}

std::optional<std::string> API::tagValue(const std::string& body, const std::string& tag) {
    std::string open = "<" + tag + ">";
    std::string close = "</" + tag + ">";
    auto a = body.find(open);
    auto b = body.find(close);
    if (a == std::string::npos || b == std::string::npos) return std::nullopt;
    auto start = a + open.size();
    if (b < start) return std::nullopt;
    return body.substr(start, b - start);
}

ll::Routine API::OnResponse() {
    setShown(loading, false);
    input = req;
    if (input.find("<status>") != std::string::npos) {
        auto status = tagValue(input, "status");
        if (status && *status == "SUCCESS") {
            std::vector<std::string> values;
            for (const char* tag : kRowTags) {
                auto v = tagValue(input, tag);
                if (!v) {
                    ll::logInfo(std::string("Lookup: the answer lacks <") + tag + ">");
                    break;
                }
                values.push_back(*v);
            }
            if (values.size() == std::size(kRowTags)) {
                for (std::size_t r = 0; r < list.size() && r < values.size(); ++r) {
                    printtext = values[r];
                    if (auto* row = list[r].get(); row && row->childCount() > 1)
                        if (auto* t = row->child(1)->getComponent<ll::Text>()) t->text = printtext;
                }
                setShown(request, false);
                setShown(reset, true);
                setShown(keyboardon, true);
                saveNumber(lookedUp_.empty() ? displayText() : lookedUp_);
            } else {
                showProblem(ll::tr("lookup.problem.incomplete"), true);
            }
        } else if (status && *status == "REJECT") {
            setText(number, ll::tr("lookup.noRecordHeading"));
            schedule("KeyBoardon", 2);
        } else {
            ll::logInfo("Lookup: the answer's status is not one this app knows");
            showProblem(ll::tr("lookup.problem.unreadable"), true);
        }
    } else if (input.find("REJECT") != std::string::npos) {
        setText(number, ll::tr("lookup.noRecordHeading"));
        setShown(page3, true);
        if (auto* t = page3text.get()) t->text = displayText() + t->text;
    } else {
        ll::logInfo("Lookup: the answer has no status");
        showProblem(ll::tr("lookup.problem.unreadable"), true);
    }
    co_await ll::nextFrame();
}

void API::saveNumber(const std::string& v) {
    if (!lookup::addRecentNumber(instance.vehInfoData, v)) return;
    std::string json = ll::dumpJson(ll::FieldCodec<Dataveh>::toJson(instance));
    std::string path = filePath();
    if (fileUnreadable_) {
        // Keep what could not be read beside the new file.
        std::string aside = path + ".unreadable";
        for (int n = 1; ll::files().exists(aside); ++n)
            aside = path + ".unreadable." + std::to_string(n);
        if (std::rename(path.c_str(), aside.c_str()) == 0) {
            ll::logWarning(std::string("Lookup: the unreadable ") + kFileName + " is kept as " +
                           aside);
            fileUnreadable_ = false;
        } else {
            ll::logError(std::string("Lookup: ") + kFileName +
                         " cannot be read or set aside; the number is not saved");
            return;
        }
    }
    ll::logInfo(json);
    ll::logInfo("AssetPath:" + path);
    if (!ll::files().writeText(path, json))
        ll::logError(std::string("Lookup: ") + kFileName + " cannot be written");
}

void API::KeyBoardon() {
    Reset();
    setDisplay("");
}

// ---- navigation and mails ---------------------------------------------------------------

void API::Reset() {
    setDisplay("");
    ll::scenes().load("RtoSearch");
}

void API::Home() {
    setDisplay("");
    ll::scenes().load(Constants::HOMESCENE);
}

void API::ShowRate() {
    if (auto* prompt = RateUsScript::instance.get()) prompt->ShowRate();
}

bool API::serviceConfigured() {
    return ll::settings().get("lookup.baseUrl") && ll::settings().get("lookup.account") &&
           ll::settings().get("lookup.password");
}

std::string API::MyEscapeURL(const std::string& url) {
    return ll::replaceAll(ll::escapeUrl(url), "+", "%20");
}

std::string API::mailNumber() const {
    // After a search the mails name the number that was looked up, never the
    // keypad's cursor markup.
    if (!lookedUp_.empty()) return lookedUp_;
    std::string d = displayText();
    if (d.size() >= Keyboard::kCursorMarkupLength && d.find("<COLOR=#") != std::string::npos)
        d = d.substr(0, d.find("<COLOR=#"));
    auto at = d.find('_');
    return at == std::string::npos ? d : d.substr(0, at);
}

void API::sendReport(const std::string& subject, const std::string& body) {
    auto to = ll::settings().get("reportEmail");
    if (!to || !ll::app().openUrl("mailto:" + ll::escapeMailRecipient(*to) + "?subject=" +
                                  MyEscapeURL(subject) + "&body=" + MyEscapeURL(body))) {
        ll::logInfo("Report mail: no usable recipient is configured (setting reportEmail)");
        hideAll(reportControls);
        return;
    }
    setDisplay("");
}

void API::NotFoundsendmail() {
    std::string n = mailNumber();
    sendReport(ll::tr("lookup.mail.notFoundSubject", {{"number", n}}),
               ll::tr("lookup.mail.notFoundBody", {{"number", n}}));
}

void API::Incorrectsendmail() {
    std::string n = mailNumber();
    sendReport(ll::tr("lookup.mail.incorrectSubject", {{"number", n}}),
               ll::tr("lookup.mail.incorrectBody", {{"number", n}}));
}

void API::bind(ll::ClassBuilder<API>& b) {
    b.field("number", &API::number)
        .field("Veh_Numb", &API::Veh_Numb)
        .field("keyboardon", &API::keyboardon)
        .field("loading", &API::loading)
        .field("list", &API::list)
        .field("request", &API::request)
        .field("reset", &API::reset)
        .field("page3", &API::page3)
        .field("page3text", &API::page3text)
        .field("instance", &API::instance)
        .field("contant", &API::contant)
        .field("Button", &API::Button)
        .field("recentBtn", &API::recentBtn)
        .field("listNumbers", &API::listNumbers)
        .field("lookupMessage", &API::lookupMessage)
        .field("retryUpload", &API::retryUpload)
        .field("busyParts", &API::busyParts)
        .field("notConfigured", &API::notConfigured)
        .field("reportControls", &API::reportControls)
        .property("CookieText", &API::cookieText)
        .property("fullString", &API::combinedText)
        .property("setlength", &API::splitIndex)
        .op("Request", &API::Request)
        .op("recent", &API::recent)
        .op("Normalset", &API::Normalset)
        .op("Reset", &API::Reset)
        .op("Home", &API::Home)
        .op("ShowRate", &API::ShowRate)
        .op("NotFoundsendmail", &API::NotFoundsendmail)
        .op("Incorrectsendmail", &API::Incorrectsendmail)
        .op("KeyBoardon", &API::KeyBoardon)
        .op("RetryUpload", &API::RetryUpload)
        .routine("Upload", &API::Upload)
        .routine("OnResponse", &API::OnResponse);
}
