#include "platform/core/address_rules.h"

#include "platform/core/text.h"

#include <arpa/inet.h>

#include <cstdint>

namespace ll {

namespace {

// Longer texts are no address anyone types or a store sends.
constexpr std::size_t kMaxAddress = 8000;

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Letters, digits and the unreserved marks: every byte of a host name that
// both libcurl and a browser take as it is.
bool isNameByte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || isDigit(c) || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

// One number of a numeric IPv4 host: decimal, octal after a leading 0, or
// hex after 0x; nothing when the text is not wholly one of these or the
// value passes 32 bits.
std::optional<std::uint64_t> ipv4Number(std::string_view t) {
    if (t.empty() || !isDigit(t[0])) return std::nullopt;
    int base = 10;
    std::size_t i = 0;
    if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
        base = 16;
        i = 2;
    } else if (t[0] == '0') {
        base = 8;
    }
    std::uint64_t v = 0;
    for (; i < t.size(); ++i) {
        int d = base == 16 ? hexValue(t[i]) : (isDigit(t[i]) ? t[i] - '0' : -1);
        if (d < 0 || d >= base) return std::nullopt;
        v = v * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(d);
        if (v > 0xFFFFFFFFu) return std::nullopt;
    }
    return v;
}

// The forms "a", "a.b", "a.b.c" and "a.b.c.d" the URL parsers read as an
// IPv4 address, in dotted form; nothing for a host that is a name.
std::optional<std::string> numericIpv4(std::string_view host) {
    std::uint64_t parts[4] = {};
    int n = 0;
    std::size_t start = 0;
    while (true) {
        std::size_t dot = host.find('.', start);
        std::string_view piece =
            host.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        auto v = ipv4Number(piece);
        if (!v || n == 4) return std::nullopt;
        parts[n++] = *v;
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    std::uint64_t limit[4][4] = {{0xFFFFFFFFu},
                                 {0xFF, 0xFFFFFF},
                                 {0xFF, 0xFF, 0xFFFF},
                                 {0xFF, 0xFF, 0xFF, 0xFF}};
    std::uint64_t value = 0;
    for (int i = 0; i < n; ++i) {
        if (parts[i] > limit[n - 1][i]) return std::nullopt;
        value = i + 1 < n ? (value | (parts[i] << (8 * (3 - i)))) : (value | parts[i]);
    }
    return std::to_string((value >> 24) & 0xFF) + "." + std::to_string((value >> 16) & 0xFF) + "." +
           std::to_string((value >> 8) & 0xFF) + "." + std::to_string(value & 0xFF);
}

// A host name with its %XX escapes decoded; nothing when an escape is
// broken or a byte is not one every parser takes as it is.
std::optional<std::string> decodedName(std::string_view raw) {
    std::string out;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        char c = raw[i];
        if (c == '%') {
            if (i + 2 >= raw.size()) return std::nullopt;
            int hi = hexValue(raw[i + 1]), lo = hexValue(raw[i + 2]);
            if (hi < 0 || lo < 0) return std::nullopt;
            c = static_cast<char>(hi * 16 + lo);
            i += 2;
        }
        if (!isNameByte(c)) return std::nullopt;
        out += c;
    }
    return out;
}

// "[v6]" or "[v6%25zone]" (the zone's "%" may stand unescaped).
bool readIpv6(std::string_view inner, AddressParts& p) {
    std::string_view addr = inner;
    if (auto pct = inner.find('%'); pct != std::string_view::npos) {
        addr = inner.substr(0, pct);
        std::string_view zone = inner.substr(pct + 1);
        if (zone.substr(0, 2) == "25") zone.remove_prefix(2);
        if (zone.empty()) return false;
        for (char c : zone)
            if (!isNameByte(c)) return false;
        p.zone = true;
    }
    if (addr.empty()) return false;
    for (char c : addr)
        if (hexValue(c) < 0 && c != ':' && c != '.') return false;
    in6_addr v6{};
    std::string text(addr);
    if (inet_pton(AF_INET6, text.c_str(), &v6) != 1) return false;
    p.host = "[" + text + "]";
    return true;
}

AddressVerdict refuse(std::string why) {
    return {false, std::move(why)};
}

}  // namespace

std::optional<AddressParts> parseAddress(std::string_view url) {
    if (url.size() > kMaxAddress) return std::nullopt;
    // Spaces, control bytes and DEL are read differently by each parser.
    for (char c : url)
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) return std::nullopt;
    AddressParts p;
    std::string_view rest;
    if (startsWithNoCase(url, "https://")) {
        p.scheme = "https";
        rest = url.substr(8);
    } else if (startsWithNoCase(url, "http://")) {
        p.scheme = "http";
        rest = url.substr(7);
    } else {
        return std::nullopt;
    }
    std::size_t end = rest.find_first_of("/?#");
    std::string_view authority = rest.substr(0, end);
    std::string_view tail = end == std::string_view::npos ? std::string_view{} : rest.substr(end);
    std::size_t hash = tail.find('#');
    p.fragment = hash != std::string_view::npos;
    p.query = tail.substr(0, hash).find('?') != std::string_view::npos;

    // A backslash ends the host for a browser and not for libcurl.
    if (authority.find('\\') != std::string_view::npos) return std::nullopt;
    if (auto at = authority.rfind('@'); at != std::string_view::npos) {
        p.login = true;
        authority.remove_prefix(at + 1);
    }
    std::string_view host = authority, port;
    if (!authority.empty() && authority[0] == '[') {
        std::size_t close = authority.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        if (!readIpv6(authority.substr(1, close - 1), p)) return std::nullopt;
        std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after[0] != ':') return std::nullopt;
            port = after.substr(1);
        }
    } else {
        std::size_t colon = authority.find(':');
        if (colon != std::string_view::npos) {
            host = authority.substr(0, colon);
            port = authority.substr(colon + 1);
        }
        if (host.empty()) return std::nullopt;
        if (auto v4 = numericIpv4(host)) {
            p.host = *v4;
        } else if (auto name = decodedName(host)) {
            p.host = *name;
        } else {
            return std::nullopt;
        }
    }
    // An empty port is the scheme's own, as in "http://host:/".
    std::uint32_t number = 0;
    for (char c : port) {
        if (!isDigit(c)) return std::nullopt;
        number = number * 10 + static_cast<std::uint32_t>(c - '0');
        if (number > 0xFFFF) return std::nullopt;
    }
    return p;
}

bool isThisMachine(std::string_view host) {
    std::string h(host);
    for (auto& c : h)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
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
    if (!startsWithNoCase(url, "https://") && !startsWithNoCase(url, "http://"))
        return refuse("it is not an http or https address");
    auto p = parseAddress(url);
    if (!p || p->host.empty()) return refuse("it is not a well-formed address");
    if (p->login) return refuse("it holds a user name or password before its host");
    return {true, {}};
}

AddressVerdict checkAddressForSecrets(std::string_view url) {
    if (auto link = checkLink(url); !link) return link;
    auto p = parseAddress(url);
    if (p->scheme == "https") return {true, {}};
    if (p->zone || !isThisMachine(p->host))
        return refuse("plain http is allowed only to this machine; use https");
    return {true, {}};
}

AddressVerdict checkMailto(std::string_view url) {
    if (!startsWithNoCase(url, "mailto:")) return refuse("it is not a mailto: address");
    std::string_view rest = url.substr(7);
    std::size_t q = rest.find('?');
    std::string recipient;
    std::string_view raw = rest.substr(0, q);
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '%') {
            int hi = i + 2 < raw.size() ? hexValue(raw[i + 1]) : -1;
            int lo = i + 2 < raw.size() ? hexValue(raw[i + 2]) : -1;
            if (hi < 0 || lo < 0) return refuse("its recipient is not a mail address");
            recipient += static_cast<char>(hi * 16 + lo);
            i += 2;
        } else {
            recipient += raw[i];
        }
    }
    if (!isMailAddress(recipient)) return refuse("its recipient is not one mail address");
    if (q == std::string_view::npos) return {true, {}};
    std::string_view query = rest.substr(q + 1);
    for (std::size_t start = 0; start <= query.size();) {
        std::size_t amp = query.find('&', start);
        std::string_view field = query.substr(start, amp == std::string_view::npos ? amp : amp - start);
        if (!startsWithNoCase(field, "subject=") && !startsWithNoCase(field, "body="))
            return refuse("it holds more than a subject and a body");
        if (amp == std::string_view::npos) break;
        start = amp + 1;
    }
    return {true, {}};
}

AddressVerdict checkServiceBase(std::string_view url) {
    if (auto v = checkAddressForSecrets(url); !v) return v;
    auto p = parseAddress(url);
    if (p->query || p->fragment) return refuse("a service address takes no ? or # part");
    return {true, {}};
}

}  // namespace ll
