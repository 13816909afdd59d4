// Random numbers for the scripts: uniform integers in a half-open range from
// one process-wide generator. It is seeded from the system at start; tests
// and benchmarks reseed it to replay a run.
#pragma once

#include <cstdint>
#include <random>

namespace ll {

class Random {
  public:
    Random();
    explicit Random(std::uint64_t seed) : engine_(seed) {}
    void seed(std::uint64_t seed) { engine_.seed(seed); }
    // Uniform in [minInclusive, maxExclusive); minInclusive when the range is empty.
    int range(int minInclusive, int maxExclusive);

  private:
    std::mt19937_64 engine_;
};

Random& random();

}  // namespace ll
