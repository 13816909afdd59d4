// Settings as the app reads them at start: every value checked through the
// real loader, messages that name file, line, column and key but never a
// value, the environment checked like the file, and the address rules.
#include "platform/core/settings.h"
#include "platform/core/files.h"
#include "platform/core/log.h"
#include "platform/core/text.h"
#include "platform/core/address_rules.h"
#include "players/common/player.h"
#include "support/test_app.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using ll::Json;

namespace {

// Loads `text` as a settings file; the problems come back.
std::vector<std::string> loadText(ll::Settings& s, const std::string& text, std::string* path) {
    static lltest::TempDir dir;
    *path = dir.path() + "/settings.json";
    EXPECT_TRUE(ll::writeFileAtomically(*path, text));
    return s.loadFile(*path, true);
}

bool hasRawControl(const std::string& text) {
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7F) return true;
    return false;
}

// ---- one value per key -------------------------------------------------------------

struct ValueCase {
    const char* key;
    const char* value;
    bool used;
    const char* why = "";  // part of the message when it is not used
};

void PrintTo(const ValueCase& c, std::ostream* os) {
    *os << c.key << " = " << ll::escapeForMessage(c.value);
}

class SettingsValue : public ::testing::TestWithParam<ValueCase> {};

TEST_P(SettingsValue, IsCheckedWhenTheFileIsRead) {
    const ValueCase& c = GetParam();
    ll::Settings defaults, s;
    std::string path;
    auto problems = loadText(s, Json{{c.key, c.value}}.dump(), &path);
    if (c.used) {
        EXPECT_TRUE(problems.empty()) << problems[0];
        EXPECT_EQ(s.get(c.key), c.value);
        return;
    }
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0].rfind(path + ": setting \"" + c.key + "\" is not used: ", 0), 0u)
        << problems[0];
    EXPECT_NE(problems[0].find(c.why), std::string::npos) << problems[0];
    // Never the value itself, and the key keeps its default.
    EXPECT_EQ(problems[0].find(c.value), std::string::npos) << problems[0];
    EXPECT_EQ(s.get(c.key), defaults.get(c.key));
}

INSTANTIATE_TEST_SUITE_P(
    Table, SettingsValue,
    ::testing::Values(
        // Mail recipients: one address, nothing that could add another.
        ValueCase{"feedbackEmail", "fb@example.org", true},
        ValueCase{"feedbackEmail", "first.last+tag@mail.example.co.in", true},
        ValueCase{"feedbackEmail", "fb@example.org?cc=other@example.org", false, "mail address"},
        ValueCase{"feedbackEmail", "fb@example.org,other@example.org", false, "mail address"},
        ValueCase{"feedbackEmail", "Feedback <fb@example.org>", false, "mail address"},
        ValueCase{"reportEmail", "reports", false, "mail address"},
        ValueCase{"reportEmail", "reports@localhost", false, "mail address"},
        ValueCase{"reportEmail", "a..b@example.org", false, "mail address"},
        ValueCase{"reportEmail", "a@-example.org", false, "mail address"},
        ValueCase{"reportEmail", "r@example.org\r\nBcc: x@example.org", false, "mail address"},
        // The store prefix: a link that ends in ?id=.
        ValueCase{"storeDetailsPrefix", "https://store.example/store/apps/details?id=", true},
        ValueCase{"storeDetailsPrefix", "https://store.example/store/apps/details", false, "?id="},
        ValueCase{"storeDetailsPrefix", "https://store.example/details?id=x", false, "?id="},
        ValueCase{"storeDetailsPrefix", "https://store.example/d?a=1&b=2?id=", false, "?id="},
        ValueCase{"storeDetailsPrefix", "javascript:alert(1)//?id=", false, "http or https"},
        // Links: http or https, no login before the host.
        ValueCase{"developerPage", "https://store.example/store/apps/dev?id=42", true},
        ValueCase{"developerPage", "http://example.org/apps", true},
        ValueCase{"developerPage", "file:///etc/passwd", false, "http or https"},
        ValueCase{"developerPage", "store.example/apps", false, "http or https"},
        ValueCase{"developerPage", "https://store.example@evil.example/", false, "user name"},
        ValueCase{"developerPage", "https://store .example/", false, "well-formed"},
        ValueCase{"promo.ourAppLink", "https://store.example/store/apps/details?id=other", true},
        ValueCase{"promo.ourAppIcon", "data:image/png;base64,AAAA", false, "http or https"},
        // Services that receive credentials.
        ValueCase{"lookup.baseUrl", "https://lookup.example", true},
        ValueCase{"lookup.baseUrl", "http://127.0.0.1:8080", true},
        ValueCase{"lookup.baseUrl", "http://lookup.example", false, "only to this machine"},
        ValueCase{"lookup.baseUrl", "http://localhost:@lookup.example:80/", false, "user name"},
        ValueCase{"lookup.baseUrl", "https://lookup.example/?k=v", false, "? or #"},
        ValueCase{"remote.databaseUrl", "http://db.example", false, "only to this machine"},
        ValueCase{"remote.databaseUrl", "https://db.example", true},
        // Choices and names.
        ValueCase{"platform", "android", true},
        ValueCase{"platform", "Android", false, "desktop, android or ios"},
        ValueCase{"platform", "junk", false, "desktop, android or ios"},
        ValueCase{"ads.provider", "none", true},
        ValueCase{"ads.provider", "google", false, "test or none"},
        ValueCase{"packageId", "in.example.learner_lane2", true},
        ValueCase{"packageId", "app.x&utm=1", false, "package identifier"},
        ValueCase{"packageId", "2app.x", false, "package identifier"},
        ValueCase{"productName", "Learner Lane Pro+ 2", true},
        ValueCase{"productName", "Lane\x1b[2J", false, "control characters"},
        // Credentials are taken as they are.
        ValueCase{"lookup.password", "p@ss w0rd\t~\"", true}));

// ---- messages about the file itself ------------------------------------------------

struct SyntaxCase {
    const char* name;
    std::string text;
    const char* where;  // line, column and key as the message gives them
};

void PrintTo(const SyntaxCase& c, std::ostream* os) {
    *os << c.name;
}

class SettingsSyntax : public ::testing::TestWithParam<SyntaxCase> {};

constexpr const char* kSecret = "Tr0ub4dor";

TEST_P(SettingsSyntax, NamesLineColumnAndKeyButNoContent) {
    const SyntaxCase& c = GetParam();
    ll::Settings s;
    std::string path;
    auto problems = loadText(s, c.text, &path);
    ASSERT_EQ(problems.size(), 1u);
    const std::string& m = problems[0];
    EXPECT_EQ(m.rfind(path + ": " + c.where + ": not valid JSON (", 0), 0u) << m;
    EXPECT_NE(m.find("; the file is not used"), std::string::npos) << m;
    for (const char* part : {"Tr0", "ub4", "dor", "reports@"})
        EXPECT_EQ(m.find(part), std::string::npos) << m;
    EXPECT_FALSE(hasRawControl(m)) << m;
    EXPECT_EQ(s.get("lookup.password"), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SettingsSyntax,
    ::testing::Values(
        SyntaxCase{"raw_tab_in_password",
                   std::string("{\"lookup\": {\"password\": \"Tr0ub\t4dor\"}}"),
                   "line 1, column 31, in the value of \"lookup.password\""},
        SyntaxCase{"unclosed_quote_in_password",
                   std::string("{\"reportEmail\": \"reports@example.org\",\n"
                               "  \"lookup.password\": \"") +
                       kSecret + "}\n",
                   "line 2, column 33, in the value of \"lookup.password\""},
        SyntaxCase{"bad_escape_on_line_three",
                   std::string("// the maker's settings\n{\n  \"lookup\": {\"account\": \"x\", "
                               "\"password\": \"Tr0ub4dor\\q\"}}"),
                   "line 3, column 53, in the value of \"lookup.password\""},
        SyntaxCase{"invalid_utf8_in_password",
                   std::string("{\"lookup.password\": \"Tr0\xff"
                               "ub4dor\"}"),
                   "line 1, column 25, in the value of \"lookup.password\""},
        SyntaxCase{"missing_comma",
                   std::string("{\"reportEmail\": \"reports@example.org\" \"x\": 1}"),
                   "line 1, column 41, after \"reportEmail\""},
        SyntaxCase{"cut_short_inside_an_object",
                   std::string("{\"lookup\": {\"password\": \"Tr0ub4dor\", "),
                   "line 1, column 38, after \"lookup.password\""},
        SyntaxCase{"not_an_object_at_all", std::string("Tr0ub4dor"), "line 1, column 1"}));

TEST(SettingsMessages, KeysAreEscapedAndLongListsAreCut) {
    ll::Settings s;
    std::string path;
    auto problems =
        loadText(s, "{\"feedback\\u001b[31mEmail\": \"a\", \"x\\u202e\": \"b\"}", &path);
    ASSERT_EQ(problems.size(), 2u);
    EXPECT_EQ(problems[0], path + ": unknown setting \"feedback\\x1B[31mEmail\"");
    EXPECT_EQ(problems[1], path + ": unknown setting \"x\\u{202E}\"");

    Json many = Json::object();
    for (int i = 0; i < 30; ++i) many["unknown" + std::to_string(100 + i)] = "v";
    problems = loadText(s, many.dump(), &path);
    ASSERT_EQ(problems.size(), 21u);
    EXPECT_EQ(problems.back(), path + ": … and 10 more problems");

    problems = loadText(s, "{\"" + std::string(300, 'k') + "\": 1}", &path);
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_LT(problems[0].size(), path.size() + 120);
}

TEST(SettingsMessages, MissingEmptyAndOversizedFiles) {
    lltest::TempDir dir;
    ll::Settings s;
    EXPECT_EQ(s.loadFile(dir.path() + "/none.json", true),
              std::vector<std::string>{dir.path() + "/none.json: there is no such settings file"});
    EXPECT_TRUE(s.loadFile(dir.path() + "/none.json", false).empty());
    std::string big = dir.path() + "/big.json";
    ll::writeFileAtomically(big, "{\"lookup.password\": \"" + std::string(2u << 20, 'p') + "\"}");
    EXPECT_EQ(
        s.loadFile(big, true),
        std::vector<std::string>{big + ": the settings file is larger than 1 MB; it is not used"});
    std::string list = dir.path() + "/list.json";
    ll::writeFileAtomically(list, "[\"Tr0ub4dor\"]");
    EXPECT_EQ(s.loadFile(list, true),
              std::vector<std::string>{list +
                                       ": settings must be one JSON object; the file is not used"});
}

TEST(SettingsMessages, DeepNestingIsRefusedWithItsPlace) {
    const std::size_t n = 100000;
    const std::pair<std::string, std::string> cases[] = {
        {"objects",
         [&] {
             std::string t;
             for (std::size_t i = 0; i < n; ++i) t += "{\"a\":";
             return t + "\"Tr0ub4dor\"" + std::string(n, '}');
         }()},
        {"arrays", "{\"lookup.password\": " + std::string(n, '[') + "\"Tr0ub4dor\"" +
                       std::string(n, ']') + "}"},
    };
    for (auto& [name, text] : cases) {
        SCOPED_TRACE(name);
        ll::Settings s;
        std::string path;
        auto problems = loadText(s, text, &path);
        ASSERT_EQ(problems.size(), 1u);
        EXPECT_EQ(problems[0].rfind(path + ": line 1, column ", 0), 0u) << problems[0];
        EXPECT_NE(problems[0].find("nested deeper than"), std::string::npos) << problems[0];
        EXPECT_EQ(problems[0].find("Tr0ub4dor"), std::string::npos);
        EXPECT_LT(problems[0].size(), path.size() + 200);
    }
}

// The whole start of a player: nothing of a broken password reaches the log.
TEST(SettingsMessages, AStartWithABrokenPasswordLogsNoneOfIt) {
    lltest::TempDir dir;
    std::string file = dir.path() + "/settings.json";
    ll::writeFileAtomically(file, std::string("{\"lookup\": {\"password\": \"") + kSecret + "\t}}");
    ll::log().clear();
    ll::PlayerOptions o;
    o.settingsFile = file;
    auto setup = ll::preparePlayer(o, nullptr);
    ASSERT_EQ(setup.problems.size(), 1u);
    bool named = false;
    for (auto& line : ll::log().linesSince(0)) {
        for (const char* part : {"Tr0", "ub4", "dor"})
            EXPECT_EQ(line.text.find(part), std::string::npos) << line.text;
        named = named || line.text.find("in the value of \"lookup.password\"") != std::string::npos;
    }
    EXPECT_TRUE(named);
}

// ---- the environment ---------------------------------------------------------------

TEST(SettingsEnvironment, IsCheckedLikeTheFile) {
    struct Case {
        const char* entry;
        const char* key;
        const char* expect;   // the value afterwards
        const char* message;  // empty: no problem
    };
    const Case cases[] = {
        {"LEARNER_LANE_PLATFORM=junk", "platform", "ios",
         "environment variable LEARNER_LANE_PLATFORM (setting \"platform\") is not used: it must "
         "be desktop, android or ios"},
        {"LEARNER_LANE_PLATFORM=android", "platform", "android", ""},
        {"LEARNER_LANE_FEEDBACKEMAIL=fb@example.org?cc=other@example.org", "feedbackEmail",
         "file@example.org",
         "environment variable LEARNER_LANE_FEEDBACKEMAIL (setting \"feedbackEmail\") is not "
         "used: it is not a mail address like name@example.org"},
        {"LEARNER_LANE_LOOKUP_BASEURL=http://localhost:@lookup.example/", "lookup.baseUrl",
         "https://lookup.example",
         "environment variable LEARNER_LANE_LOOKUP_BASEURL (setting \"lookup.baseUrl\") is not "
         "used: it holds a user name or password before its host"},
        {"LEARNER_LANE_LOOKUP_PASWORD=secret", "lookup.password", "",
         "environment variable LEARNER_LANE_LOOKUP_PASWORD names no setting; it is not used"},
        {"LEARNER_LANE_X\x1b[2J=1", "platform", "ios",
         "environment variable LEARNER_LANE_X\\x1B[2J names no setting; it is not used"},
        {"LEARNER_LANE_PRODUCTNAME=Lane Pro", "productName", "Lane Pro", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ll::escapeForMessage(c.entry));
        ll::Settings s;
        ASSERT_TRUE(s.apply({{"platform", "ios"},
                             {"feedbackEmail", "file@example.org"},
                             {"lookup", {{"baseUrl", "https://lookup.example"}}}})
                        .empty());
        std::string entry = c.entry;
        char* env[] = {entry.data(), nullptr};
        auto problems = s.applyEnvironment(env);
        if (*c.message) {
            ASSERT_EQ(problems.size(), 1u);
            EXPECT_EQ(problems[0], c.message);
        } else {
            EXPECT_TRUE(problems.empty()) << problems[0];
        }
        EXPECT_EQ(s.getOr(c.key, ""), c.expect);
    }
}

// ---- where credentials may go --------------------------------------------------------

struct AddressCase {
    const char* url;
    bool link;     // fine to open or fetch
    bool secrets;  // fine to receive credentials
};

void PrintTo(const AddressCase& c, std::ostream* os) {
    *os << c.url;
}

class ServiceAddress : public ::testing::TestWithParam<AddressCase> {};

TEST_P(ServiceAddress, IsJudgedOnTheHostARequestGoesTo) {
    const AddressCase& c = GetParam();
    auto link = ll::checkLink(c.url);
    auto secrets = ll::checkAddressForSecrets(c.url);
    EXPECT_EQ(link.ok, c.link) << link.why;
    EXPECT_EQ(secrets.ok, c.secrets) << secrets.why;
    EXPECT_EQ(secrets.ok, secrets.why.empty());
    if (!secrets.ok && *c.url) {
        EXPECT_EQ(secrets.why.find(c.url), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ServiceAddress,
    ::testing::Values(AddressCase{"https://lookup.example/x", true, true},
                      AddressCase{"HTTPS://LOOKUP.EXAMPLE", true, true},
                      AddressCase{"http://lookup.example/", true, false},
                      // User-info hides the real host behind a local-looking start.
                      AddressCase{"http://localhost:@lookup.example:8080/", false, false},
                      AddressCase{"http://127.0.0.1@lookup.example/", false, false},
                      AddressCase{"http://@localhost/", false, false},
                      AddressCase{"https://user:pw@lookup.example/", false, false},
                      AddressCase{"http://localhost\\@lookup.example/", false, false},
                      // Names that start like this machine and are not.
                      AddressCase{"http://localhost.evil.example/", true, false},
                      AddressCase{"http://127.0.0.1.nip/", true, false},
                      AddressCase{"http://localhost./", true, false},
                      AddressCase{"http://127.0.0.1./", true, false},
                      AddressCase{"http://[::ffff:127.0.0.1]/", true, false},
                      AddressCase{"http://[::1%25lo]/", true, false},
                      AddressCase{"http://%6c%6fcalhost.evil.example/", true, false},
                      // This machine in its forms.
                      AddressCase{"http://localhost:8080/x", true, true},
                      AddressCase{"HTTP://LOCALHOST:8080/", true, true},
                      AddressCase{"http://127.0.0.1/", true, true},
                      AddressCase{"http://127.9.8.7:1/", true, true},
                      AddressCase{"http://127.1/", true, true},
                      AddressCase{"http://2130706433/", true, true},
                      AddressCase{"http://[::1]:8080/", true, true},
                      AddressCase{"http://[0:0:0:0:0:0:0:1]/", true, true},
                      AddressCase{"http://%6c%6fcalhost:8080/", true, true},
                      // Not addresses of the web at all.
                      AddressCase{"http:/localhost/", false, false},
                      AddressCase{"ftp://localhost/", false, false},
                      AddressCase{" http://localhost/", false, false},
                      AddressCase{"localhost:8080", false, false},
                      AddressCase{"https://", false, false}, AddressCase{"", false, false}));

TEST(ServiceAddressBase, TakesNoQueryOrFragment) {
    EXPECT_TRUE(ll::checkServiceBase("https://lookup.example/api"));
    EXPECT_FALSE(ll::checkServiceBase("https://lookup.example/?a=1"));
    EXPECT_FALSE(ll::checkServiceBase("https://lookup.example#x"));
    EXPECT_TRUE(ll::checkAddressForSecrets("https://db.example/a.json?auth=t"));
}

// ---- text helpers for messages and mails --------------------------------------------

TEST(MessageText, ControlsBidiAndBrokenBytesAreEscaped) {
    const std::pair<std::string, std::string> cases[] = {
        {"plain key", "plain key"},
        {"tab\there", "tab\\x09here"},
        {"esc\x1b[31m", "esc\\x1B[31m"},
        {"del\x7f", "del\\x7F"},
        {"csi\xc2\x9b", "csi\\u{009B}"},
        {"rtl\xe2\x80\xae"
         "evil",
         "rtl\\u{202E}evil"},
        {"bad\xff\xfe", "bad\\xFF\\xFE"},
        {"cut\xe0\xa4", "cut\\xE0\\xA4"},
        {"quote\"back\\", "quote\\\"back\\\\"},
        {"\xe0\xa4\xb2\xe0\xa5\x87\xe0\xa4\xa8", "\xe0\xa4\xb2\xe0\xa5\x87\xe0\xa4\xa8"},
    };
    for (auto& [in, out] : cases) EXPECT_EQ(ll::escapeForMessage(in), out);
    EXPECT_EQ(ll::escapeForMessage("abcdef", 3), "abc…");
    EXPECT_TRUE(ll::hasControlCharacters("a\nb"));
    EXPECT_FALSE(ll::hasControlCharacters("Learner \"Lane\" \xe0\xa4\xb2"));
}

TEST(MailText, TheRecipientCannotStartTheQuery) {
    const std::pair<const char*, const char*> cases[] = {
        {"fb@example.org", "fb@example.org"},
        {"first.last_x-y~z@example.org", "first.last_x-y~z@example.org"},
        {"fb?cc=other@example.org", "fb%3Fcc%3Dother@example.org"},
        {"a&b#c%d+e@example.org", "a%26b%23c%25d%2Be@example.org"},
        {"o'brien@example.org", "o%27brien@example.org"},
    };
    for (auto& [in, out] : cases) EXPECT_EQ(ll::escapeMailRecipient(in), out) << in;
}

}  // namespace
