// Anonymous sign-in and token renewal over the identity and secure-token
// services' public REST API: the requests to send and the answers to read.
//
//   sign-up:  POST <identity>/v1/accounts:signUp?key=K   {"returnSecureToken":true}
//             -> {"idToken", "refreshToken", "expiresIn": "3600", ...}
//   renewal:  POST <token>/v1/token?key=K   grant_type=refresh_token&refresh_token=R
//             -> {"id_token", "refresh_token", "expires_in": "3600", ...}
//   errors:   {"error": {"code": 400, "message": "INVALID_REFRESH_TOKEN", ...}}
#pragma once

#include <optional>
#include <string>

namespace ll::identity {

struct Tokens {
    std::string idToken;
    std::string refreshToken;
    double expiresInSeconds = 3600;
};

std::string signUpUrl(const std::string& identityBase, const std::string& apiKey);
inline constexpr const char* kSignUpBody = R"({"returnSecureToken":true})";
std::string refreshUrl(const std::string& tokenBase, const std::string& apiKey);
std::string refreshBody(const std::string& refreshToken);

// The tokens of a successful answer; empty when it lacks them.
std::optional<Tokens> readSignUp(const std::string& body);
std::optional<Tokens> readRefresh(const std::string& body);

// The service's own message in an error answer ("INVALID_REFRESH_TOKEN"),
// bounded in length; empty when the answer carries none.
std::string errorMessage(const std::string& body);

// When to renew a token that lasts `expiresIn` seconds: well before it runs
// out (five minutes, or a tenth of its life when that is shorter).
double renewAfterSeconds(double expiresIn);

}  // namespace ll::identity
