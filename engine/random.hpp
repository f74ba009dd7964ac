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

  double next01();  // uniform real in [0, 1)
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
  std::uint64_t next();
  std::int64_t seed_ = 1;
  std::uint64_t state_[4] = {};
};

}  // namespace engine
