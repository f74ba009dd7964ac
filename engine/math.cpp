/*
 * Formats numbers for display, mixes and halves packed colours one component at a time, measures
 * distance and direction on a plane whose y grows downward, and counts the characters of UTF-8
 * text. The functions share no state.
 */
#include "engine/math.hpp"

#include <cstdio>
#include <numbers>

namespace engine {

std::string number_text(double v) {
  char buffer[64];
  double whole = std::round(v);
  if (std::fabs(v - whole) < 0.005 && std::fabs(whole) < 1e15) {
    // A small negative such as -0.003 rounds to -0.0, which would print as "-0", so zero is
    // replaced by plain 0.0.
    std::snprintf(buffer, sizeof buffer, "%.0f", whole == 0 ? 0.0 : whole);
  } else {
    std::snprintf(buffer, sizeof buffer, "%.2f", v);
  }
  return buffer;
}

Colour merge_colour(Colour a, Colour b, double amount) {
  auto mix = [amount](int p, int q) {
    return static_cast<int>(std::round(p + (q - p) * amount));
  };
  return make_colour(mix(colour_red(a), colour_red(b)), mix(colour_green(a), colour_green(b)),
                     mix(colour_blue(a), colour_blue(b)));
}

Colour halve_colour(Colour c) {
  return make_colour(colour_red(c) / 2, colour_green(c) / 2, colour_blue(c) / 2);
}

double point_distance(double x1, double y1, double x2, double y2) {
  return std::hypot(x2 - x1, y2 - y1);
}

double point_direction(double x1, double y1, double x2, double y2) {
  // Negating y makes up positive: from (0, 0) to (0, -1) is 90. atan2 gives -180 to 180, so
  // negative results are shifted by 360 below.
  double degrees = std::atan2(-(y2 - y1), x2 - x1) * 180.0 / std::numbers::pi;
  return degrees < 0 ? degrees + 360.0 : degrees;
}

std::size_t utf8_length(const std::string& text) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size();) {
    auto lead = static_cast<unsigned char>(text[i]);
    std::size_t width = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3
                                      : (lead >> 3) == 0x1E ? 4 : 1;
    // A sequence cut short by the end of the text counts byte by byte.
    if (i + width > text.size()) width = 1;
    for (std::size_t k = 1; k < width; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) {
        width = 1;
        break;
      }
    }
    i += width;
    ++count;
  }
  return count;
}

}  // namespace engine
