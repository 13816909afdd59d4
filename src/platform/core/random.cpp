#include "platform/core/random.h"

namespace ll {

Random::Random() : engine_(std::random_device{}()) {}

int Random::range(int minInclusive, int maxExclusive) {
    if (maxExclusive <= minInclusive) return minInclusive;
    std::uniform_int_distribution<int> pick(minInclusive, maxExclusive - 1);
    return pick(engine_);
}

Random& random() {
    static Random r;
    return r;
}

}  // namespace ll
