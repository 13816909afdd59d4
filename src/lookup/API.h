// The lookup screen's main script: the search step with the pattern check,
// the recent-number picker, and the client of the lookup service (the
// scrambled form request, the tag-based reading of the answer, the
// recent-numbers file "vehdata.json" and the report mails).
//
// The service's credentials come from the settings lookup.account and
// lookup.password and are never logged; the answer's body names a person
// and is logged at debug level only.
#pragma once

#include "platform/core/script.h"
#include "platform/ui/widgets.h"

#include <optional>
#include <random>
#include <string>
#include <vector>

class API : public ll::Script {
  public:
    // The numbers of successful lookups, as "vehdata.json" holds them.
    struct Dataveh {
        std::vector<std::string> vehInfoData;
    };

    ll::Ref<ll::Text> number;
    ll::Ref<ll::Text> Veh_Numb;
    ll::Ref<ll::Object> keyboardon;
    ll::Ref<ll::Object> loading;
    std::vector<ll::Ref<ll::Object>> list;
    ll::Ref<ll::Object> request;
    ll::Ref<ll::Object> reset;
    ll::Ref<ll::Object> page3;
    ll::Ref<ll::Text> page3text;
    Dataveh instance;
    ll::Ref<ll::Object> contant;
    ll::Ref<ll::Object> Button;
    static ll::Ref<API> apiinstance;
    ll::Ref<ll::Object> recentBtn;
    ll::Ref<ll::Object> listNumbers;

    // What the busy panel shows when a lookup cannot go on: a message, a way
    // to try again, and the parts (spinner, label) hidden meanwhile.
    ll::Ref<ll::Text> lookupMessage;
    ll::Ref<ll::Object> retryUpload;
    std::vector<ll::Ref<ll::Object>> busyParts;
    // A note on the keypad when no service is configured.
    ll::Ref<ll::Object> notConfigured;
    // The report mails' controls and what invites to use them, hidden when
    // no report recipient is configured.
    std::vector<ll::Ref<ll::Object>> reportControls;

    void onStart() override;

    void Request();
    void recent();
    void Normalset();
    void buttone(ll::Text& name);

    void Reset();
    void Home();
    void ShowRate();
    void NotFoundsendmail();
    void Incorrectsendmail();
    void KeyBoardon();
    void RetryUpload();

    void StringOne(const std::string& a);
    void combineAuth();
    void combine();
    void StringTwo(const std::string& a);
    ll::Routine Upload();
    ll::Routine OnResponse();
    static std::string MyEscapeURL(const std::string& url);
    // Whether the lookup service and its credentials are set: without them
    // the home screen hides its way here, as it hides other controls whose
    // setting is missing.
    static bool serviceConfigured();

    // The field scramble: Base64 of the text with a random capital after
    // each of its characters.
    std::string scramble(const std::string& text);
    // Whether a text is a registration number (ignoring case and the white
    // space around it).
    static bool matchesPattern(const std::string& text);
    // The value between the first opening tag and the first closing tag,
    // both searched from the start; empty when either is missing or the
    // closing tag comes first.
    static std::optional<std::string> tagValue(const std::string& body, const std::string& tag);

    static void bind(ll::ClassBuilder<API>& b);

    // For the driver: the cookie text of the last search and what is typed.
    const std::string& cookieText() const { return CookieText; }
    const std::string& combinedText() const { return fullString; }
    int splitIndex() const { return setlength; }

  private:
    std::string string1;
    std::string string2;
    int i = 1;
    std::string AuthText;
    std::string CookieText;
    std::string fullString;
    std::string printtext;
    std::string input;
    std::string req;
    std::string part3;
    std::string part4;
    int setlength = 0;

    std::string lookedUp_;         // the number of the running or last search
    bool fileUnreadable_ = false;  // "vehdata.json" exists but could not be read
    std::mt19937 rng_{std::random_device{}()};

    char randomCapital();
    std::string displayText() const;
    void setDisplay(const std::string& text);
    void showProblem(const std::string& message, bool canRetry);
    void loadRecent();
    void showRecent();
    void saveNumber(const std::string& v);
    std::string mailNumber() const;
    void sendReport(const std::string& subject, const std::string& body);
};

template <>
struct ll::FieldCodec<API::Dataveh> {
    static Json toJson(const API::Dataveh& d) { return Json{{"vehInfoData", d.vehInfoData}}; }
    static void fromJson(const Json& j, API::Dataveh& d, BindContext&) {
        if (!j.is_object() || !j.contains("vehInfoData") || !j["vehInfoData"].is_array())
            throw BindError("expected {\"vehInfoData\": [...]}");
        d.vehInfoData.clear();
        for (auto& e : j["vehInfoData"]) {
            if (!e.is_string()) throw BindError("vehInfoData holds texts only");
            d.vehInfoData.push_back(e.get<std::string>());
        }
    }
};
