// The seeded random channel: a tiny deterministic generator whose whole state is a seed and a
// current value in [0, 1). The level channel draws the shape of the world from it, so its arithmetic
// is exact IEEE double arithmetic in a fixed order: the same seed yields the same world everywhere.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace flarnwick {

struct Channel {
  double seed = 1;
  double value = 0;
  // Where the choose routines write their debug-log line.
  std::function<void(const std::string&)> log;
};

Channel cr_channel_create(double seed);
void cr_channel_set_seed(Channel& channel, double seed);
double cr_channel_get_seed(const Channel& channel);
double cr_channel_irandom(Channel& channel, double n);
double cr_channel_irandom_range(Channel& channel, double a, double b);
double cr_channel_random(Channel& channel, double n);
double cr_channel_random_range(Channel& channel, double a, double b);
// Reseeds from the clock with a positive whole number.
void cr_channel_randomize(Channel& channel);

namespace detail {
int cr_channel_choose_index(Channel& channel, int count);
}

template <class T>
T cr_channel_choose_from_2(Channel& channel, T x1, T x2) {
  return detail::cr_channel_choose_index(channel, 2) == 1 ? x1 : x2;
}

template <class T>
T cr_channel_choose_from_3(Channel& channel, T x1, T x2, T x3) {
  switch (detail::cr_channel_choose_index(channel, 3)) {
    case 1: return x1;
    case 2: return x2;
    default: return x3;
  }
}

template <class T>
T cr_channel_choose_from_4(Channel& channel, T x1, T x2, T x3, T x4) {
  switch (detail::cr_channel_choose_index(channel, 4)) {
    case 1: return x1;
    case 2: return x2;
    case 3: return x3;
    default: return x4;
  }
}

}  // namespace flarnwick
