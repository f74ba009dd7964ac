// A small software blitter for sprites drawn on the offscreen canvas: scaled, turned, mirrored,
// tinted, and blended normally or additively, with bilinear sampling. SDL's own software path for
// these copies makes temporary surfaces on every call, which dominates a frame full of particles.
#pragma once

#include <cstdint>
#include <vector>

namespace engine {

// A picture with premultiplied alpha, 0xAARRGGBB.
struct SoftImage {
  int width = 0, height = 0;
  std::vector<std::uint32_t> pixels;
};

// 0xAARRGGBB pixels, `pitch` pixels from one row to the next.
struct SoftTarget {
  std::uint32_t* pixels = nullptr;
  int pitch = 0;
  int width = 0, height = 0;
};

// Pixels x1 <= x < x2, y1 <= y < y2.
struct SoftClip {
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

struct SoftCopy {
  int src_x = 0, src_y = 0, src_w = 0, src_h = 0;  // the part of the image drawn
  double x = 0, y = 0, w = 0, h = 0;               // the destination before turning
  double centre_x = 0, centre_y = 0;               // the turning point, from the destination corner
  double clockwise_degrees = 0;
  bool flip_x = false, flip_y = false;  // mirrored inside the destination before turning
  std::uint8_t red = 255, green = 255, blue = 255, alpha = 255;  // tint and opacity
  bool additive = false;
};

// An unscaled, unturned copy of part of a picture to whole pixels: what most sprites, tiles and
// glyphs come down to once their scaled frames are cached.
struct SoftBlit {
  enum class Mode { replace, blend, add };
  int src_x = 0, src_y = 0, w = 0, h = 0;                        // the part of the image drawn
  int x = 0, y = 0;                                              // where its top-left corner lands
  std::uint8_t red = 255, green = 255, blue = 255, alpha = 255;  // tint and opacity
  // replace: the tinted picture takes the pixels' place (for opaque pictures); blend: over them;
  // add: its colour is added to theirs.
  Mode mode = Mode::blend;
};

// Straight-alpha 0xAARRGGBB pixels to premultiplied ones.
SoftImage premultiplied(int width, int height, const std::uint32_t* pixels, int pitch);

void soft_copy(const SoftImage& image, const SoftCopy& copy, SoftTarget& target, SoftClip clip);

void soft_blit(const SoftImage& image, const SoftBlit& blit, SoftTarget& target, SoftClip clip);

// Scales a whole picture of 0xAARRGGBB pixels (`pitch` pixels a row) to cover the whole target,
// replacing what was there, with bilinear sampling (texel centres on texel centres; the edges
// continue the outermost texels).
void soft_scale(const std::uint32_t* pixels, int width, int height, int pitch, SoftTarget& target);

}  // namespace engine
