/*
 * Each draw first steps the value and then scales it, so a call uses up one step whatever its
 * range and shifts the draws that follow. The step mixes the old value with the seed and keeps the
 * fraction. Seeding computes the starting value from the seed alone, so setting a seed again
 * replays its sequence.
 */
#include "game/channel.hpp"

#include <chrono>
#include <cmath>

#include "engine/math.hpp"

namespace flarnwick {

namespace {
// The real remainder of x divided by 1, for the non-negative values that occur.
double frac(double x) { return x - std::floor(x); }

void advance(Channel& channel) {
  double p = channel.value * 2.4680123;
  double q = channel.seed * 1.23456;
  channel.value = frac(p + q);
}
}  // namespace

Channel cr_channel_create(double seed) {
  Channel channel;
  cr_channel_set_seed(channel, seed);
  return channel;
}

void cr_channel_set_seed(Channel& channel, double seed) {
  channel.seed = seed;
  double t = 1 / seed;
  // Folding these constants into one could round differently and change every later draw. Seed 1
  // gives 1 + 15.3513 + 1, so the value starts near 0.3513.
  t = 12.3456789 * t;
  t = t * 1.243456;
  double u = seed + t;
  u = u + 1;
  channel.value = frac(u);
}

double cr_channel_get_seed(const Channel& channel) { return channel.seed; }

double cr_channel_irandom(Channel& channel, double n) {
  advance(channel);
  return std::floor(channel.value * (n + 1));
}

double cr_channel_irandom_range(Channel& channel, double a, double b) {
  advance(channel);
  // The extra 1 makes b reachable: for 1 to 3, a value of 0.5 gives 1 + floor(1.5) = 2.
  return a + std::floor(channel.value * ((b - a) + 1));
}

double cr_channel_random(Channel& channel, double n) {
  advance(channel);
  return channel.value * n;
}

double cr_channel_random_range(Channel& channel, double a, double b) {
  advance(channel);
  return a + channel.value * (b - a);
}

void cr_channel_randomize(Channel& channel) {
  auto ticks = std::chrono::system_clock::now().time_since_epoch().count();
  // The added 1 keeps the seed off zero, by which seeding divides.
  cr_channel_set_seed(channel, double(ticks % 99999999) + 1);
}

namespace detail {
int cr_channel_choose_index(Channel& channel, int count) {
  int o = static_cast<int>(cr_channel_irandom_range(channel, 1, count));
  if (channel.log) channel.log("CR has chosen : " + engine::number_text(o));
  return o;
}
}  // namespace detail

}  // namespace flarnwick
