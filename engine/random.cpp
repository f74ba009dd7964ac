/*
 * Seeds the generator by stretching one number into its four state words with splitmix, and draws
 * whole numbers by reducing a raw draw modulo the size of the range.
 */
#include "engine/random.hpp"

#include <chrono>
#include <cmath>

namespace engine {

namespace {
std::uint64_t splitmix(std::uint64_t& x) {
  std::uint64_t z = (x += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}
}  // namespace

void Random::set_seed(std::int64_t seed) {
  seed_ = seed;
  auto x = static_cast<std::uint64_t>(seed);
  for (auto& word : state_) word = splitmix(x);
}

void Random::randomize() {
  auto ticks = static_cast<std::uint64_t>(
      std::chrono::high_resolution_clock::now().time_since_epoch().count());
  set_seed(static_cast<std::int64_t>(splitmix(ticks) % 2147483646ull) + 1);
}

std::int64_t Random::irandom_range(std::int64_t a, std::int64_t b) {
  // The ends may come in either order: (5, 2) becomes 2 to 5, span 4.
  if (b < a) std::swap(a, b);
  auto span = static_cast<std::uint64_t>(b - a) + 1;
  return a + static_cast<std::int64_t>(next() % span);
}

}  // namespace engine
