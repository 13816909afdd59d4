// The lookup's request, its answers, the recent-numbers file and the mails.
#include "lookup_fixture.h"

#include "platform/core/base64.h"
#include "platform/core/files.h"
#include "platform/core/log.h"

#include <sys/stat.h>

#include <regex>

using namespace lltest;
using ll::Json;

namespace {

// S(x): Base64 of x with a capital after each character.
void expectScrambleShape(const std::string& s, const std::string& plain) {
    EXPECT_EQ(s.size(), 2 * ll::base64Encode(plain).size()) << s;
    for (std::size_t k = 1; k < s.size(); k += 2) EXPECT_TRUE(s[k] >= 'A' && s[k] <= 'Z') << s;
    EXPECT_EQ(standin::unscramble(s), plain);
}

std::string fieldOf(const standin::Received& r, const std::string& name) {
    for (auto& [k, v] : r.fields)
        if (k == name) return v;
    return {};
}

ino_t inodeOf(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

std::size_t count(const std::string& s, const std::string& part) {
    std::size_t n = 0;
    for (auto at = s.find(part); at != std::string::npos; at = s.find(part, at + 1)) ++n;
    return n;
}

}  // namespace

TEST_F(LookupTest, SearchSendsCookieThenAuthAndFillsTheNineRows) {
    auto app = openLookup();
    typeKeys(*app, "AP09AB1234");
    app->wait(0.3);
    searchAndWait(*app);

    auto got = service.received();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].contentType, "application/x-www-form-urlencoded");
    ASSERT_EQ(got[0].fields.size(), 2u);
    EXPECT_EQ(got[0].fields[0].first, "cookie");
    EXPECT_EQ(got[0].fields[1].first, "auth");
    expectScrambleShape(got[0].fields[0].second, "reg1:AP09AB~reg2:1234");

    std::string auth = got[0].fields[1].second;
    std::smatch m;
    ASSERT_TRUE(std::regex_match(auth, m, std::regex("^[A-Z]{2}([^~]+)~([^~]+)\\+[A-Z]$"))) << auth;
    expectScrambleShape(m[1].str(), kAccount);
    expectScrambleShape(m[2].str(), kPassword);

    auto& car = standin::sampleVehicles().at("AP09AB1234");
    EXPECT_EQ(shownRows(*app), rowsOf(car));
    EXPECT_EQ(app->get("Canvas/number")["text"], "AP09AB1234");
    EXPECT_FALSE(app->active("keyboardon/request"));
    EXPECT_TRUE(app->active("keyboardon/reset"));
    EXPECT_TRUE(app->active("KeypadArea/keyboardon"));
    EXPECT_FALSE(app->active("Canvas/loading"));
    EXPECT_EQ(ll::readFile(file("vehdata.json")), R"({"vehInfoData":["AP09AB1234"]})");

    // The owner's name stays out of the log above debug level; the
    // credentials and the "auth" text never reach it.
    for (auto& line : ll::log().linesSince(0)) {
        if (line.level != ll::LogLevel::Debug) {
            EXPECT_EQ(line.text.find(car.owner_name), std::string::npos) << line.text;
        }
        for (const std::string& secret :
             {auth, std::string(kPassword), std::string(kAccount), m[1].str(), m[2].str()})
            EXPECT_EQ(line.text.find(secret), std::string::npos) << line.text;
    }
    EXPECT_FALSE(app->tryCmd({{"cmd", "field"}, {"script", "API"}, {"field", "AuthText"}})["ok"]
                     .get<bool>());
}

TEST_F(LookupTest, EachSampleNumberIsSplitAtItsFinalDigits) {
    const std::pair<const char*, const char*> cases[] = {{"KA01A1", "reg1:KA01A~reg2:1"},
                                                         {"MH12DE1433", "reg1:MH12DE~reg2:1433"},
                                                         {"AP09AB1234", "reg1:AP09AB~reg2:1234"}};
    auto app = openLookup();
    std::size_t sent = 0;
    for (auto& [number, cookie] : cases) {
        SCOPED_TRACE(number);
        typeKeys(*app, number);
        app->wait(0.3);
        searchAndWait(*app);
        auto got = service.received();
        ASSERT_EQ(got.size(), ++sent);
        EXPECT_EQ(standin::unscramble(fieldOf(got.back(), "cookie")), std::string(cookie));
        EXPECT_EQ(shownRows(*app), rowsOf(standin::sampleVehicles().at(number)));
        app->click("keyboardon/reset/Reset");
        app->step(2);
    }
    EXPECT_EQ(ll::readFile(file("vehdata.json")),
              R"({"vehInfoData":["KA01A1","MH12DE1433","AP09AB1234"]})");
}

TEST_F(LookupTest, ASecondSuccessOfTheSameNumberLeavesTheFileAlone) {
    auto app = openLookup();
    typeKeys(*app, "AP09AB1234");
    app->wait(0.3);
    searchAndWait(*app);
    ino_t first = inodeOf(file("vehdata.json"));
    ASSERT_NE(first, 0u);
    app->click("keyboardon/reset/Reset");
    app->step(2);
    std::size_t mark = ll::log().size();
    typeKeys(*app, "AP09AB1234");
    app->wait(0.3);
    searchAndWait(*app);
    EXPECT_EQ(service.received().size(), 2u);
    EXPECT_EQ(shownRows(*app), rowsOf(standin::sampleVehicles().at("AP09AB1234")));
    // Files are replaced through a rename, so a rewrite would change the inode.
    EXPECT_EQ(inodeOf(file("vehdata.json")), first);
    for (auto& line : ll::log().linesSince(mark))
        EXPECT_NE(line.text.rfind("AssetPath:", 0), 0u) << line.text;
    EXPECT_EQ(ll::readFile(file("vehdata.json")), R"({"vehInfoData":["AP09AB1234"]})");
}

TEST_F(LookupTest, RejectShowsRetryAndReloadsTheScreenAfterTwoSeconds) {
    service.answerWith("DL03CD0001", 200,
                       "<VehicleDetails><status>REJECT</status></VehicleDetails>");
    auto app = openLookup();
    typeKeys(*app, "DL03CD0001");
    app->wait(0.3);
    searchAndWait(*app);
    EXPECT_EQ(app->get("Canvas/number")["text"], "No record found: check the number and try again");
    EXPECT_FALSE(app->active("Canvas/page3"));
    std::size_t loads = app->engine->scenes().loadHistory().size();
    app->wait(1.9);
    EXPECT_EQ(app->engine->scenes().loadHistory().size(), loads);
    app->wait(0.2);
    app->step(1);
    ASSERT_EQ(app->engine->scenes().loadHistory().size(), loads + 1);
    EXPECT_EQ(app->engine->scenes().loadHistory().back().name, "RtoSearch");
    EXPECT_EQ(app->get("Canvas/number")["text"], "Enter a registration number");
    EXPECT_EQ(app->field("Keyboard", "word"), "_");
    EXPECT_FALSE(ll::files().exists(file("vehdata.json")));
}

TEST_F(LookupTest, ABodyWithRejectAndNoStatusShowsPage3AndReportsTheMissingRecord) {
    auto app = openLookup();
    typeKeys(*app, "DL05XY9999");
    app->wait(0.3);
    searchAndWait(*app);
    EXPECT_TRUE(app->active("Canvas/page3"));
    EXPECT_EQ(app->get("page3/page3text")["text"],
              "DL05XY9999 has no record with the lookup service.");
    EXPECT_EQ(app->get("Canvas/number")["text"], "No record found: check the number and try again");
    app->wait(2.5);
    EXPECT_TRUE(app->active("Canvas/page3"));  // no reload on this page

    app->click("NotFoundsendmail");
    auto urls = app->cmd({{"cmd", "opened"}})["urls"];
    ASSERT_EQ(urls.size(), 1u);
    std::string url = urls[0];
    std::string head = std::string("mailto:") + kReportTo +
                       "?subject=Vehicle%20Number%20DL05XY9999%20Not%20Found&body=";
    ASSERT_EQ(url.rfind(head, 0), 0u) << url;
    std::string body = url.substr(head.size());
    EXPECT_EQ(body,
              "Hello%20Sir%2C%0D%0AMy%20vehicle%20Number%20is%20%3A%20DL05XY9999%0AVehicle%"
              "20details%20are%20not%20"
              "found%20in%20the%20database.%0A%0Aplease%20check%20and%20update%20the%20info.%0A%"
              "0AThank%20You");
    EXPECT_EQ(url.find('+'), std::string::npos);
}

TEST_F(LookupTest, TheIncorrectDetailsMailNamesTheNumberWithoutTheCursor) {
    auto app = openLookup();
    typeKeys(*app, "AP09AB1234");
    app->wait(0.3);
    searchAndWait(*app);
    app->wait(0.5);  // the keypad blinks again behind the results
    ASSERT_NE(display(*app).find("</COLOR>"), std::string::npos);
    app->click("Incorrectsendmail");
    auto urls = app->cmd({{"cmd", "opened"}})["urls"];
    ASSERT_EQ(urls.size(), 1u);
    std::string url = urls[0];
    std::string subject = "Incorrect details for Vehicle Number : AP09AB1234";
    std::string body =
        "Hello Sir,\r\nMy vehicle Number is : AP09AB1234\nVehicle details are are showing "
        "incorrect "
        "details.\n\nplease check and update the info.\n\nThank You";
    EXPECT_EQ(url.rfind(std::string("mailto:") + kReportTo +
                            "?subject=Incorrect%20details%20for%20Vehicle%20Number%20%3A%"
                            "20AP09AB1234&body=Hello%20Sir%2C%0D%0A",
                        0),
              0u)
        << url;
    EXPECT_EQ(url.find('+'), std::string::npos);
    EXPECT_EQ(count(url, "%20"), count(subject + body, " "));
    EXPECT_EQ(url.find("COLOR"), std::string::npos);
}

TEST_F(LookupTest, TheRecentListSurvivesARestartAndPickingSearchesAtOnce) {
    {
        auto app = openLookup();
        EXPECT_FALSE(app->active("keyboardon/recentBtn"));
        typeKeys(*app, "AP09AB1234");
        app->wait(0.3);
        searchAndWait(*app);
    }
    auto app = openLookup();
    EXPECT_TRUE(app->active("keyboardon/recentBtn"));
    EXPECT_EQ(app->get("Viewport/contant")["children"], Json::array({"AP09AB1234"}));
    EXPECT_EQ(app->field("API", "instance"), Json({{"vehInfoData", {"AP09AB1234"}}}));

    typeKeys(*app, "MH");
    app->click("keyboardon/recentBtn");
    EXPECT_TRUE(app->active("KeypadArea/listNumbers"));
    EXPECT_EQ(app->field("Keyboard", "word"), "_");  // opening the list clears the keypad
    EXPECT_EQ(app->get("contant/AP09AB1234/Number")["text"], "AP09AB1234");

    app->click("contant/AP09AB1234");
    EXPECT_FALSE(app->active("KeypadArea/listNumbers"));
    EXPECT_EQ(app->get("Canvas/number")["text"], "AP09AB1234");
    EXPECT_EQ(app->get("KeypadArea/keyboardon")["rect"][1], 150);  // back in place
    ASSERT_TRUE(stepUntil(*app, [&] { return !app->active("Canvas/loading"); }));
    auto got = service.received();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(standin::unscramble(fieldOf(got.back(), "cookie")), "reg1:AP09AB~reg2:1234");
    EXPECT_EQ(shownRows(*app), rowsOf(standin::sampleVehicles().at("AP09AB1234")));
}

TEST_F(LookupTest, TheRecentListStacksItsItemsAndClosesByItselfAfterTenSeconds) {
    ll::writeFileAtomically(file("vehdata.json"),
                            R"({"vehInfoData":["KA01A1","AP09AB1234","MH12DE1433"]})");
    auto app = openLookup();
    EXPECT_EQ(app->get("Viewport/contant")["children"],
              Json::array({"KA01A1", "AP09AB1234", "MH12DE1433"}));
    typeKeys(*app, "KA");
    app->click("keyboardon/recentBtn");
    float y0 = app->get("contant/KA01A1")["rect"][1],
          y1 = app->get("contant/AP09AB1234")["rect"][1],
          y2 = app->get("contant/MH12DE1433")["rect"][1];
    EXPECT_GE(y1, y0 + 56);
    EXPECT_GE(y2, y1 + 56);
    EXPECT_NE(app->get("KeypadArea/keyboardon")["rect"][1], 150);
    app->wait(9.8);
    EXPECT_TRUE(app->active("KeypadArea/listNumbers"));
    app->wait(0.3);
    EXPECT_FALSE(app->active("KeypadArea/listNumbers"));
    EXPECT_EQ(app->get("KeypadArea/keyboardon")["rect"][1], 150);
    EXPECT_EQ(app->field("Keyboard", "word"), "_");
    EXPECT_TRUE(service.received().empty());
}

TEST_F(LookupTest, AnUnreadableFileKeepsTheScreenWorkingAndIsSetAside) {
    const std::string broken = R"({"vehInfoData":["KA01A1", )";
    ll::writeFileAtomically(file("vehdata.json"), broken);
    auto app = openLookup();
    EXPECT_FALSE(app->active("keyboardon/recentBtn"));
    typeKeys(*app, "AP09AB1234");
    app->wait(0.3);
    searchAndWait(*app);
    EXPECT_EQ(shownRows(*app), rowsOf(standin::sampleVehicles().at("AP09AB1234")));
    EXPECT_EQ(ll::readFile(file("vehdata.json")), R"({"vehInfoData":["AP09AB1234"]})");
    EXPECT_EQ(ll::readFile(file("vehdata.json.unreadable")), broken);
}

TEST_F(LookupTest, FailedTransfersSayWhatHappenedAndOfferARetry) {
    service.answerWith("AP09AB1234", 500, "<html>internal error</html>");
    auto app = openLookup();
    typeKeys(*app, "AP09AB1234");
    app->wait(0.3);
    searchAndWait(*app);
    EXPECT_TRUE(ll::log().contains("Error Uploading : HTTP/1.1 500"));
    EXPECT_TRUE(app->active("Canvas/loading"));
    EXPECT_TRUE(app->active("loading/lookupMessage"));
    EXPECT_FALSE(app->active("loading/Spinner"));
    EXPECT_EQ(app->get("loading/lookupMessage")["text"],
              "The lookup service could not answer just now. Please try again.");
    EXPECT_TRUE(app->active("retryUpload"));

    service.answerWith("AP09AB1234", 200,
                       standin::recordFor(standin::sampleVehicles().at("AP09AB1234")));
    app->click("retryUpload");
    EXPECT_TRUE(app->active("loading/Spinner"));
    ASSERT_TRUE(stepUntil(*app, [&] { return !app->active("Canvas/loading"); }));
    EXPECT_EQ(service.received().size(), 2u);
    EXPECT_EQ(shownRows(*app), rowsOf(standin::sampleVehicles().at("AP09AB1234")));
}

TEST_F(LookupTest, AnUnreachableServiceSaysSo) {
    int closed = service.port();
    service.stop();
    Json s = settings();
    s["lookup"]["baseUrl"] = "http://127.0.0.1:" + std::to_string(closed);
    auto app = openLookup(dir.path(), s);
    typeKeys(*app, "AP09AB1234");
    app->wait(0.3);
    searchAndWait(*app);
    EXPECT_EQ(
        app->get("loading/lookupMessage")["text"],
        "The lookup service could not be reached. Check the internet connection and try again.");
    EXPECT_TRUE(app->active("retryUpload"));
    app->click("loading/Reset");
    app->step(2);
    EXPECT_FALSE(app->active("Canvas/loading"));
}

TEST_F(LookupTest, AnswersTheAppCannotUseLeaveTheRowsAloneAndOfferARetry) {
    std::string full = standin::recordFor(standin::sampleVehicles().at("AP09AB1234"));
    std::string noMaker = full;
    noMaker.erase(noMaker.find("<maker>"), std::string("<maker>").size());
    std::string closedFirst = full;
    closedFirst.replace(closedFirst.find("<rto>"), 5, "");
    closedFirst.insert(closedFirst.find("</rto>") + 6, "<rto>");
    const std::pair<std::string, std::string> cases[] = {
        {noMaker, "The lookup service sent an incomplete answer. Please try again."},
        {closedFirst, "The lookup service sent an incomplete answer. Please try again."},
        {"<status>PENDING</status>",
         "The lookup service sent an answer this app cannot read. Please try again."},
        {"<html>maintenance</html>",
         "The lookup service sent an answer this app cannot read. Please try again."},
    };
    for (auto& [body, message] : cases) {
        SCOPED_TRACE(body);
        service.answerWith("AP09AB1234", 200, body);
        auto app = openLookup();
        typeKeys(*app, "AP09AB1234");
        app->wait(0.3);
        searchAndWait(*app);
        EXPECT_EQ(shownRows(*app), std::vector<std::string>(9, "—"));
        EXPECT_EQ(app->get("loading/lookupMessage")["text"], message);
        EXPECT_TRUE(app->active("retryUpload"));
        EXPECT_FALSE(ll::files().exists(file("vehdata.json")));
    }
}

TEST_F(LookupTest, WithoutAConfiguredServiceNothingIsSent) {
    const Json cases[] = {
        Json::object(),
        {{"lookup", {{"baseUrl", service.baseUrl()}, {"account", kAccount}}}},
        // Set past the settings loader, which refuses it: credentials never
        // travel over plain http to another machine.
        {{"lookup", {{"account", kAccount}, {"password", kPassword}}},
         {"unchecked", "http://localhost:@127.0.0.2:" + std::to_string(service.port())}},
    };
    for (Json s : cases) {
        SCOPED_TRACE(s.dump());
        std::string unchecked = s.value("unchecked", "");
        s.erase("unchecked");
        AppOptions o{.dataDir = dir.path(), .settings = s};
        auto app = std::make_unique<TestApp>(std::move(o));
        if (!unchecked.empty()) app->engine->settings().set("lookup.baseUrl", unchecked);
        app->goHome();
        bool complete = !unchecked.empty();
        // Without the settings the home screen offers no way to the lookup;
        // opened anyway, the screen names the settings it needs.
        EXPECT_EQ(app->active("mainScreenPanel/RTOtosearch"), complete);
        app->engine->scenes().load("RtoSearch");
        ASSERT_TRUE(stepUntil(*app, [&] { return app->scene() == "RtoSearch"; }));
        app->step(1);
        if (!complete) {
            EXPECT_NE(app->get("keyboardon/notConfigured")["text"].get<std::string>().find(
                          "lookup.baseUrl"),
                      std::string::npos);
        }
        EXPECT_EQ(app->active("keyboardon/notConfigured"), !complete);
        typeKeys(*app, "AP09AB1234");
        app->wait(0.3);
        searchAndWait(*app);
        EXPECT_TRUE(app->active("loading/lookupMessage"));
        EXPECT_NE(
            app->get("loading/lookupMessage")["text"].get<std::string>().find("nothing was sent"),
            std::string::npos);
        EXPECT_FALSE(app->active("retryUpload"));
    }
    EXPECT_TRUE(service.received().empty());
}

TEST_F(LookupTest, TheScreenOffersTheRatingPromptAndAWayHome) {
    Json s = settings();
    s["feedbackEmail"] = "feedback@learnerlane.example";
    auto app = openLookup(dir.path(), s);
    app->click("ShowRate");
    EXPECT_TRUE(app->active("RateUs/panel"));
    app->click("closeRatePopup");
    EXPECT_FALSE(app->active("RateUs/panel"));
    app->click("Canvas/Home");
    EXPECT_EQ(app->scene(), "HomeScene");
    EXPECT_EQ(app->engine->scenes().loadHistory().back().mode, ll::LoadMode::AtOnce);
}

TEST_F(LookupTest, AnOversizedAnswerAndARedirectSayWhatHappened) {
    struct Case {
        int status;
        std::string body;
        const char* logged;
        const char* message;
        bool retry;
    };
    const Case cases[] = {
        {200, std::string((1u << 20) + 10, 'x'),
         "Error Uploading : the answer is larger than 1048576 bytes",
         "The lookup service sent a larger answer than this app accepts, so nothing could be "
         "shown. Please try again later.",
         true},
        {302, "",
         "Error Uploading : HTTP/1.1 302: a redirect to another address, which is not followed",
         "The lookup service sent this search on to another address, which this app does not "
         "follow, so nothing was looked up.",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        service.answerWith("AP09AB1234", c.status, c.body);
        auto app = openLookup();
        typeKeys(*app, "AP09AB1234");
        app->wait(0.3);
        searchAndWait(*app);
        EXPECT_TRUE(ll::log().contains(c.logged));
        EXPECT_FALSE(ll::log().contains("Form upload complete!"));
        EXPECT_EQ(app->get("loading/lookupMessage")["text"], c.message);
        EXPECT_EQ(app->active("retryUpload"), c.retry);
    }
}

TEST_F(LookupTest, WithoutAReportRecipientNoReportIsOffered) {
    for (bool recipient : {false, true}) {
        SCOPED_TRACE(recipient);
        Json s = settings();
        if (!recipient) s.erase("reportEmail");
        auto app = openLookup(dir.path(), s);
        for (const char* path : {"page3/Note", "page3/NotFoundsendmail", "reset/Incorrectsendmail"})
            EXPECT_EQ(app->get(path)["activeSelf"], recipient) << path;
    }
}
