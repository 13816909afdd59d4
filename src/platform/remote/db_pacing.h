// The pauses and limits every client of the hosted database keeps, whatever
// carries its requests (libcurl on the desktop, the browser's fetch in the
// web player), so that a service that misbehaves meets the same client on
// every player. Times are in seconds on any steady clock.
//
// - A failure waits a pause that doubles from the first up to the longest,
//   less up to a quarter at random so that clients do not all return at once.
// - A stream whose token was revoked reopens (and renews the token) at once
//   the first time; a revocation soon after the last one waits the growing
//   pause first. A quiet spell of twice the longest pause starts afresh.
// - A refused renewal token starts over with a new sign-in once a run. More
//   only when the service says the account itself is gone for good, and then
//   after the growing pause: a service that refuses every renewal must not
//   make an account a second.
#pragma once

#include <cstdint>
#include <optional>
#include <random>
#include <string>

namespace ll {

class DbPacing {
  public:
    DbPacing(double firstRetrySeconds, double maxRetrySeconds);
    DbPacing(double firstRetrySeconds, double maxRetrySeconds, std::uint32_t seed);

    // The pause after `failures` failures in a row (1 for the first).
    double backoff(int failures);
    // A stream's token was revoked at `now`: how long the stream waits
    // before it opens again.
    double revoked(double now);
    // The renewal token was refused with the service's `message`: the pause
    // before a new sign-in, or nothing when no new sign-in is made (the
    // renewal is tried again after its own pause).
    std::optional<double> signUpAgain(const std::string& message);

  private:
    double first_, max_;
    std::mt19937 rng_;
    int newSignUps_ = 0;   // sign-ups after the first of the run
    int revocations_ = 0;  // tokens revoked one soon after the other
    double lastRevoked_;
};

// Why a refused sign-up allows no second one in this run, for the log.
inline constexpr const char* kSignedUpOnceAlready =
    "a new sign-in was made once in this run already";

// Whether a 401 or 403 answer's message says reading is not permitted (the
// location is refused for good) rather than that the token was not taken.
bool isPermissionRefusal(const std::string& message);

}  // namespace ll
