#include "platform/remote/db_pacing.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>

namespace ll {

DbPacing::DbPacing(double firstRetrySeconds, double maxRetrySeconds)
    : DbPacing(firstRetrySeconds, maxRetrySeconds, std::random_device{}()) {}

DbPacing::DbPacing(double firstRetrySeconds, double maxRetrySeconds, std::uint32_t seed)
    : first_(firstRetrySeconds),
      max_(maxRetrySeconds),
      rng_(seed),
      lastRevoked_(-std::numeric_limits<double>::infinity()) {}

double DbPacing::backoff(int failures) {
    double d = first_ * std::pow(2.0, std::clamp(failures - 1, 0, 20));
    d = std::min(d, max_);
    std::uniform_real_distribution<double> spread(0.75, 1.0);
    return d * spread(rng_);
}

double DbPacing::revoked(double now) {
    if (now - lastRevoked_ > 2 * max_) revocations_ = 0;
    lastRevoked_ = now;
    return revocations_++ > 0 ? backoff(revocations_ - 1) : 0;
}

std::optional<double> DbPacing::signUpAgain(const std::string& message) {
    bool gone = message.find("USER_DISABLED") != std::string::npos ||
                message.find("USER_NOT_FOUND") != std::string::npos;
    if (newSignUps_ >= 1 && !gone) return std::nullopt;
    ++newSignUps_;
    return newSignUps_ > 1 ? backoff(newSignUps_ - 1) : 0;
}

bool isPermissionRefusal(const std::string& message) {
    std::string lower = message;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower.find("permission") != std::string::npos;
}

}  // namespace ll
