// The engine's random generator: seedable, deterministic for a seed, the same on every platform.
#pragma once

#include <cstdint>
#include <initializer_list>

namespace engine {

class Random {
 public:
  explicit Random(std::int64_t seed = 1) { set_seed(seed); }

  void set_seed(std::int64_t seed);
  std::int64_t seed() const { return seed_; }
  // A new seed from the clock, a whole number from 1 to 2^31 - 1.
  void randomize();

  // Uniform real in [0, 1). Inline with next(): the particle effects draw it thousands of times a
  // frame.
  double next01() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }
  double random(double n) { return next01() * n; }
  double random_range(double a, double b) { return a + next01() * (b - a); }
  // Whole numbers with both ends included.
  std::int64_t irandom(std::int64_t n) { return irandom_range(0, n); }
  std::int64_t irandom_range(std::int64_t a, std::int64_t b);

  template <class T>
  T choose(std::initializer_list<T> values) {
    auto index = irandom(static_cast<std::int64_t>(values.size()) - 1);
    return values.begin()[index];
  }

 private:
  static std::uint64_t rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
  // xoshiro256** step.
  std::uint64_t next() {
    std::uint64_t result = rotl(state_[1] * 5, 7) * 9;
    std::uint64_t t = state_[1] << 17;
    state_[2] ^= state_[0];
    state_[3] ^= state_[1];
    state_[1] ^= state_[2];
    state_[0] ^= state_[3];
    state_[2] ^= t;
    state_[3] = rotl(state_[3], 45);
    return result;
  }
  std::int64_t seed_ = 1;
  std::uint64_t state_[4] = {};
};

}  // namespace engine
