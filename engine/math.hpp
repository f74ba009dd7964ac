// Number, text and colour helpers shared by all game code.
//
// Game rules move values by repeated steps of 0.1, 0.02 or 0.01 and then compare them with whole
// targets; the comparisons here treat values within 1e-5 of each other as equal so that, for example,
// ten subtractions of 0.1 from 1 count as 0.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>

namespace engine {

inline constexpr double kEpsilon = 1e-5;

inline bool eq(double a, double b) { return std::fabs(a - b) < kEpsilon; }
inline bool ne(double a, double b) { return !eq(a, b); }
inline bool lt(double a, double b) { return a < b && !eq(a, b); }
inline bool gt(double a, double b) { return a > b && !eq(a, b); }
inline bool le(double a, double b) { return a < b || eq(a, b); }
inline bool ge(double a, double b) { return a > b || eq(a, b); }

// Rounding to the nearest whole number takes halves away from zero (2.5 -> 3, -2.5 -> -3).
inline double round_nearest(double v) { return std::round(v); }
// Rounding up and down forgive the same tolerance: 2.000001 rounds up to 2, 2.999999 down to 3.
inline double round_up(double v) {
  double r = std::round(v);
  return eq(v, r) ? r : std::ceil(v);
}
inline double round_down(double v) {
  double r = std::round(v);
  return eq(v, r) ? r : std::floor(v);
}

// A number as the game writes it: whole numbers without decimals, others with two decimals.
std::string number_text(double v);

// Colours are 24-bit integers with blue in the top byte and red in the low byte.
using Colour = std::int32_t;
inline constexpr Colour kWhite = 16777215;
inline constexpr Colour kBlack = 0;
inline constexpr Colour kGrey = 8421504;
inline constexpr Colour kDarkGrey = 4210752;
inline constexpr Colour kRed = 255;
inline constexpr Colour kGreen = 65280;
inline constexpr Colour kDarkGreen = 32768;
inline constexpr Colour kBlue = 16711680;
inline constexpr Colour kYellow = 65535;
inline constexpr Colour kAqua = 16776960;
inline constexpr Colour kOrange = 4235519;

inline int colour_red(Colour c) { return c & 0xFF; }
inline int colour_green(Colour c) { return (c >> 8) & 0xFF; }
inline int colour_blue(Colour c) { return (c >> 16) & 0xFF; }
inline Colour make_colour(int r, int g, int b) { return (b << 16) | (g << 8) | r; }
// Merges two colours: amount 0 gives a, 1 gives b; each component is rounded to nearest.
Colour merge_colour(Colour a, Colour b, double amount);
// Each component halved, the half dropped (255 -> 127).
Colour halve_colour(Colour c);

// Distance and direction between two points; directions in degrees, counter-clockwise, 0 to the right.
double point_distance(double x1, double y1, double x2, double y2);
double point_direction(double x1, double y1, double x2, double y2);

// Characters of a UTF-8 text (code points, not bytes); invalid bytes count as one character each.
std::size_t utf8_length(const std::string& text);

}  // namespace engine
