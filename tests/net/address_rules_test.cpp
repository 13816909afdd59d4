// The address rules' own parser against libcurl's URL parser, the one the
// desktop's transfers use: for every address of a large generated set, what
// the rules accept libcurl reads with the same host and parts, and the
// verdicts are the ones libcurl's parts give, but for the few forms the rules
// refuse on purpose.
#include "platform/core/address_rules.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

struct CurlParts {
    std::string scheme, host;
    bool login = false, zone = false, query = false, fragment = false;
};

std::optional<std::string> curlPart(CURLU* u, CURLUPart which) {
    char* v = nullptr;
    if (curl_url_get(u, which, &v, 0) != CURLUE_OK || !v) return std::nullopt;
    std::string out = v;
    curl_free(v);
    return out;
}

bool startsWithNoCase(const std::string& text, const std::string& prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    return true;
}

// The address as libcurl reads it (with the scheme as written: libcurl
// alone would also take "http:/host").
std::optional<CurlParts> curlParse(const std::string& url) {
    if (!startsWithNoCase(url, "https://") && !startsWithNoCase(url, "http://"))
        return std::nullopt;
    std::unique_ptr<CURLU, void (*)(CURLU*)> u(curl_url(), curl_url_cleanup);
    if (!u || url.find('\0') != std::string::npos ||
        curl_url_set(u.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK)
        return std::nullopt;
    CurlParts p;
    p.scheme = curlPart(u.get(), CURLUPART_SCHEME).value_or("");
    p.host = curlPart(u.get(), CURLUPART_HOST).value_or("");
    p.login = curlPart(u.get(), CURLUPART_USER) || curlPart(u.get(), CURLUPART_PASSWORD) ||
              curlPart(u.get(), CURLUPART_OPTIONS);
    p.zone = curlPart(u.get(), CURLUPART_ZONEID).has_value();
    p.query = curlPart(u.get(), CURLUPART_QUERY).has_value();
    p.fragment = curlPart(u.get(), CURLUPART_FRAGMENT).has_value();
    if (p.host.empty()) return std::nullopt;
    return p;
}

std::string lower(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool sameHost(const std::string& ours, const std::string& theirs) {
    if (ours.size() > 2 && ours.front() == '[' && theirs.size() > 2 && theirs.front() == '[') {
        in6_addr a{}, b{};
        return inet_pton(AF_INET6, ours.substr(1, ours.size() - 2).c_str(), &a) == 1 &&
               inet_pton(AF_INET6, theirs.substr(1, theirs.size() - 2).c_str(), &b) == 1 &&
               std::memcmp(&a, &b, sizeof a) == 0;
    }
    return lower(ours) == lower(theirs);
}

// What the rules said when they were judged on libcurl's parts.
struct Verdicts {
    bool link, secrets, base;
};

Verdicts curlVerdicts(const std::string& url) {
    auto p = curlParse(url);
    Verdicts v{false, false, false};
    if (!p || p->login) return v;
    v.link = true;
    v.secrets = p->scheme == "https" || (!p->zone && ll::isThisMachine(p->host));
    v.base = v.secrets && !p->query && !p->fragment;
    return v;
}

std::vector<std::string> generatedAddresses() {
    const char* schemes[] = {"http://", "https://", "HTTP://", "hTtPs://"};
    const char* logins[] = {"", "u@", "u:p@", "@", "localhost:@", "a;b@"};
    const char* hosts[] = {
        "localhost", "LOCALHOST", "localhost.", "localhost.evil.example", "lookup.example",
        "127.0.0.1", "127.0.0.1.", "127.1", "127.0.1", "2130706433", "0x7f000001", "0x7f.1",
        "0177.0.0.1", "017700000001", "0x7F.0.0.1", "127.256", "256.0.0.1", "4294967296",
        "0x100000000", "127.0.0.01", "08.1", "0x", "0x7g.1", "1.2.3.4.5", "127..1", ".127.0.0.1",
        "127%2e0.0.1", "%31%32%37.0.0.1", "%6c%6fcalhost", "%6C%6Fcalhost", "%6c%6fcalhost.evil",
        "%zz", "%4", "%", "a%2fb", "a%40b", "a%00b", "a%20b", "a_b.example", "a~b", "a-b", "-",
        ".", "..", "[::1]", "[0:0:0:0:0:0:0:1]", "[::ffff:127.0.0.1]", "[::1%25lo]", "[::1%lo]",
        "[::1%25]", "[fe80::1%25eth0]", "[::g]", "[::1", "::1", "[]", "[127.0.0.1]", "",
        "xn--bcher-kva.example", "a;b", "a,b", "a!b", "a$b", "a=b", "a'b", "a*b", "a+b", "a&b",
        "a(b", "a{b", "a^b", "a`b", "a\"b", "a<b", "0", "0.0.0.0", "127.0.0.1:80", "a]b", "a[b",
        "0x7f.0x0.0x0.0x1", "0X7F000001", "00000000000000177.1", "127.0.0.0x1"};
    const char* ports[] = {"", ":", ":80", ":65535", ":65536", ":0", ":+80", ":8a", "::80",
                           ":080"};
    const char* tails[] = {"", "/", "/x", "?", "?a=1", "#", "#f", "/p?q#f", "/a@b", "?x@y", "#?"};
    std::vector<std::string> out;
    for (const char* s : schemes)
        for (const char* l : logins)
            for (const char* h : hosts)
                for (const char* p : ports)
                    for (const char* t : tails) out.push_back(std::string(s) + l + h + p + t);
    // Whole texts that are no address of the web, or broken in other ways.
    for (const char* u : {"http:/localhost/", "ftp://localhost/", " http://localhost/",
                          "localhost:8080", "https://", "", "http://localhost\\@lookup.example/",
                          "https://a.example/\\x", "http://a.example/ x", "http://a.example/\x7f",
                          "http://a.example/\t", "http:///a", "http:\\\\a.example/"})
        out.push_back(u);
    return out;
}

// libcurl keeps no fragment for a bare "#"; the rules count it as one, so a
// service base "https://db.example/#" is refused before a path appended to it
// is lost behind the "#".
bool emptyFragment(const std::string& url) {
    return !url.empty() && url.back() == '#';
}

// The forms the rules refuse and libcurl takes: a "%" in a host that starts
// no escape (libcurl keeps it as it is, a browser refuses it), an empty zone
// id, no host before the path ("http:///x", which libcurl and browsers read
// as the host "x"), and an empty fragment (above).
bool refusedOnPurpose(const std::string& url) {
    std::size_t start = url.find("://") + 3;
    std::string authority = url.substr(start, url.find_first_of("/?#", start) - start);
    for (std::size_t i = authority.find('%'); i != std::string::npos; i = authority.find('%', i + 1))
        if (i + 2 >= authority.size() || !std::isxdigit(static_cast<unsigned char>(authority[i + 1])) ||
            !std::isxdigit(static_cast<unsigned char>(authority[i + 2])))
            return true;
    return authority.find("%25]") != std::string::npos || authority.empty() || emptyFragment(url);
}

}  // namespace

TEST(AddressRules, AgreeWithLibcurlOnEveryAddressTheyAccept) {
    std::size_t accepted = 0;
    std::vector<std::string> wrong;
    for (const std::string& url : generatedAddresses()) {
        auto ours = ll::parseAddress(url);
        auto theirs = curlParse(url);
        Verdicts then = curlVerdicts(url);
        Verdicts now{bool(ll::checkLink(url)), bool(ll::checkAddressForSecrets(url)),
                     bool(ll::checkServiceBase(url))};
        if (ours && !ours->host.empty()) {
            ++accepted;
            if (!theirs || !sameHost(ours->host, theirs->host) || ours->login != theirs->login ||
                ours->zone != theirs->zone || ours->query != theirs->query ||
                ours->fragment != (theirs->fragment || emptyFragment(url)) ||
                lower(theirs->scheme) != ours->scheme)
                wrong.push_back("parts differ: " + url + " (libcurl's host: " +
                                (theirs ? theirs->host : std::string("none")) + ")");
        }
        if ((now.link && !then.link) || (now.secrets && !then.secrets) ||
            (now.base && !then.base))
            wrong.push_back("more permissive than libcurl's parts: " + url);
        if ((then.link != now.link || then.secrets != now.secrets || then.base != now.base) &&
            !refusedOnPurpose(url))
            wrong.push_back("refused unlike libcurl: " + url);
    }
    for (const std::string& w : wrong) ADD_FAILURE() << w;
    EXPECT_GT(accepted, 10000u);
}
