#include "platform/net/service_address.h"

#include <arpa/inet.h>
#include <curl/curl.h>

#include <cctype>
#include <memory>
#include <optional>

namespace ll {

namespace {

struct UrlDeleter {
    void operator()(CURLU* u) const { curl_url_cleanup(u); }
};

struct Parts {
    std::string scheme, host;
    bool login = false;  // a user name, password or login options
    bool zone = false;   // an IPv6 zone id
    bool query = false, fragment = false;
};

std::optional<std::string> part(CURLU* u, CURLUPart which) {
    char* v = nullptr;
    if (curl_url_get(u, which, &v, 0) != CURLUE_OK || !v) return std::nullopt;
    std::string out = v;
    curl_free(v);
    return out;
}

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    return true;
}

std::optional<Parts> parse(std::string_view url) {
    std::unique_ptr<CURLU, UrlDeleter> u(curl_url());
    if (!u) return std::nullopt;
    std::string text(url);
    if (text.size() != url.size() || curl_url_set(u.get(), CURLUPART_URL, text.c_str(), 0) != 0)
        return std::nullopt;
    Parts p;
    p.scheme = part(u.get(), CURLUPART_SCHEME).value_or("");
    p.host = part(u.get(), CURLUPART_HOST).value_or("");
    p.login = part(u.get(), CURLUPART_USER) || part(u.get(), CURLUPART_PASSWORD) ||
              part(u.get(), CURLUPART_OPTIONS);
    p.zone = part(u.get(), CURLUPART_ZONEID).has_value();
    p.query = part(u.get(), CURLUPART_QUERY).has_value();
    p.fragment = part(u.get(), CURLUPART_FRAGMENT).has_value();
    return p;
}

AddressVerdict refuse(std::string why) {
    return {false, std::move(why)};
}

}  // namespace

bool isThisMachine(std::string_view host) {
    std::string h(host);
    for (auto& c : h) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (h == "localhost") return true;
    in_addr v4{};
    if (inet_pton(AF_INET, h.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    if (h.size() > 2 && h.front() == '[' && h.back() == ']') {
        in6_addr v6{};
        std::string inner = h.substr(1, h.size() - 2);
        return inet_pton(AF_INET6, inner.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
    }
    return false;
}

AddressVerdict checkLink(std::string_view url) {
    // The scheme as written: curl alone would also take "http:/host".
    if (!startsWithNoCase(url, "https://") && !startsWithNoCase(url, "http://"))
        return refuse("it is not an http or https address");
    auto p = parse(url);
    if (!p || p->host.empty()) return refuse("it is not a well-formed address");
    if (p->login) return refuse("it holds a user name or password before its host");
    return {true, {}};
}

AddressVerdict checkAddressForSecrets(std::string_view url) {
    if (auto link = checkLink(url); !link) return link;
    auto p = parse(url);
    if (p->scheme == "https") return {true, {}};
    if (p->zone || !isThisMachine(p->host))
        return refuse("plain http is allowed only to this machine; use https");
    return {true, {}};
}

AddressVerdict checkServiceBase(std::string_view url) {
    if (auto v = checkAddressForSecrets(url); !v) return v;
    auto p = parse(url);
    if (p->query || p->fragment) return refuse("a service address takes no ? or # part");
    return {true, {}};
}

}  // namespace ll
