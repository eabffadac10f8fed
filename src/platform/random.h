// The game's one source of randomness: seedable, injectable, identical on every platform.
#pragma once
#include <cstdint>

namespace carrom {

class Random {
 public:
  explicit Random(uint64_t seed = 0x5eed) { Seed(seed); }
  void Seed(uint64_t seed);
  uint64_t NextU64();
  // Uniform integer in [minInclusive, maxInclusive]; the bounds may come in either order.
  int32_t Range(int32_t minInclusive, int32_t maxInclusive);
  // Uniform real in [minInclusive, maxInclusive].
  float Range(float minInclusive, float maxInclusive);
  // Uniform real in [0, 1].
  float Value();

 private:
  uint64_t s_[4];
};

}  // namespace carrom
