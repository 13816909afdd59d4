#include "platform/core/random.h"

#include <limits>

namespace ll {

Random::Random() : engine_(std::random_device{}()) {}

int Random::range(int minInclusive, int maxExclusive) {
    if (maxExclusive <= minInclusive) return minInclusive;
    // Drawn straight from the engine, whose output the standard fixes, by
    // rejecting the uneven top of its range: one seed gives the same numbers
    // with every standard library (each has its own uniform_int_distribution),
    // so a run replays alike on the desktop and in the browser.
    const auto span = static_cast<std::uint64_t>(static_cast<std::int64_t>(maxExclusive) -
                                                 static_cast<std::int64_t>(minInclusive));
    constexpr std::uint64_t kTop = std::numeric_limits<std::uint64_t>::max();
    const std::uint64_t uneven = (kTop % span + 1) % span;  // 2^64 mod span
    std::uint64_t v = engine_();
    while (v > kTop - uneven) v = engine_();
    return static_cast<int>(static_cast<std::int64_t>(minInclusive) +
                            static_cast<std::int64_t>(v % span));
}

Random& random() {
    static Random r;
    return r;
}

}  // namespace ll
