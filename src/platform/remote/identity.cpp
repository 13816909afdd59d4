/*
 * Turns parameters into URLs and a form body, and JSON answers into Tokens or an error text;
 * sending is left to the caller. Both answer readers go through read() and differ only in the
 * field names they hand it. Keys and tokens are percent-encoded before they enter a URL or body.
 * An answer that isn't a JSON object gives an empty result rather than an exception.
 */
#include "platform/remote/identity.h"

#include "platform/core/json.h"
#include "platform/core/text.h"

#include <algorithm>
#include <charconv>

namespace ll::identity {

namespace {

std::string trimSlash(std::string base) {
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base;
}

// Takes the lifetime as a JSON number or as text such as "3600". Text that is no number leaves v
// at 0, so the range test falls back to 3600.
double seconds(const Json& j, const char* name) {
    double v = 0;
    if (auto it = j.find(name); it != j.end()) {
        if (it->is_number()) {
            v = it->get<double>();
        } else if (it->is_string()) {
            const auto& s = it->get_ref<const std::string&>();
            std::from_chars(s.data(), s.data() + s.size(), v);
        }
    }
    // An answer without a usable lifetime gets the services' usual hour.
    return v > 0 && v < 1e7 ? v : 3600;
}

std::string text(const Json& j, const char* name) {
    auto it = j.find(name);
    return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::optional<Tokens> read(const std::string& body, const char* id, const char* refresh,
                           const char* expires) {
    // With exceptions off, broken JSON parses to a discarded value, which fails the is_object()
    // test.
    Json j = Json::parse(body, nullptr, false);
    if (!j.is_object()) return std::nullopt;
    Tokens t{text(j, id), text(j, refresh), seconds(j, expires)};
    if (t.idToken.empty() || t.refreshToken.empty()) return std::nullopt;
    return t;
}

}  // namespace

std::string signUpUrl(const std::string& identityBase, const std::string& apiKey) {
    return trimSlash(identityBase) + "/v1/accounts:signUp?key=" + percentEncode(apiKey);
}

std::string refreshUrl(const std::string& tokenBase, const std::string& apiKey) {
    return trimSlash(tokenBase) + "/v1/token?key=" + percentEncode(apiKey);
}

std::string refreshBody(const std::string& refreshToken) {
    return "grant_type=refresh_token&refresh_token=" + percentEncode(refreshToken);
}

std::optional<Tokens> readSignUp(const std::string& body) {
    return read(body, "idToken", "refreshToken", "expiresIn");
}

std::optional<Tokens> readRefresh(const std::string& body) {
    return read(body, "id_token", "refresh_token", "expires_in");
}

std::string errorMessage(const std::string& body) {
    Json j = Json::parse(body, nullptr, false);
    std::string m;
    if (j.is_object()) {
        auto e = j.find("error");
        if (e != j.end() && e->is_object())
            m = text(*e, "message");
        else if (e != j.end() && e->is_string())
            m = e->get<std::string>();
    }
    if (m.size() > 200) m = m.substr(0, 200) + "…";
    return m;
}

double renewAfterSeconds(double expiresIn) {
    // 3600 s gives 3600 - 300 = 3300; 600 s gives 600 - 60 = 540.
    return expiresIn - std::min(300.0, expiresIn / 10);
}

}  // namespace ll::identity
