// The offscreen renderer's own pixel work: unscaled copies (replace, blend, add, with tint and
// opacity), the final bilinear scale of the world layer, and additive turned copies.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/sdl/soft_blit.hpp"

namespace {

using engine::SoftBlit;
using engine::SoftClip;
using engine::SoftImage;
using engine::SoftTarget;

constexpr std::uint32_t argb(std::uint32_t a, std::uint32_t r, std::uint32_t g, std::uint32_t b) {
  return (a << 24) | (r << 16) | (g << 8) | b;
}

// A target of `width` x `height` pixels, all `fill`.
struct Canvas {
  int width, height;
  std::vector<std::uint32_t> pixels;
  Canvas(int w, int h, std::uint32_t fill)
      : width(w), height(h), pixels(std::size_t(w) * std::size_t(h), fill) {}
  SoftTarget target() { return SoftTarget{pixels.data(), width, width, height}; }
  std::uint32_t at(int x, int y) const {
    return pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)];
  }
};

SoftImage picture_of(int width, int height, std::uint32_t straight) {
  std::vector<std::uint32_t> pixels(std::size_t(width) * std::size_t(height), straight);
  return engine::premultiplied(width, height, pixels.data(), width);
}

TEST(SoftBlit, ModesTintAndOpacityGiveTheTextbookPixel) {
  struct Case {
    const char* what;
    std::uint32_t picture, under;
    std::uint8_t red, green, blue, alpha;
    SoftBlit::Mode mode;
    std::uint32_t expected;
  };
  const Case cases[] = {
      {"opaque over", argb(255, 200, 100, 50), argb(255, 0, 0, 255), 255, 255, 255, 255,
       SoftBlit::Mode::blend, argb(255, 200, 100, 50)},
      {"half opacity over black", argb(255, 255, 255, 255), argb(255, 0, 0, 0), 255, 255, 255, 128,
       SoftBlit::Mode::blend, argb(255, 128, 128, 128)},
      {"half-clear texel over white", argb(128, 0, 0, 0), argb(255, 255, 255, 255), 255, 255, 255,
       255, SoftBlit::Mode::blend, argb(255, 127, 127, 127)},
      {"tinted", argb(255, 255, 255, 255), argb(255, 0, 0, 0), 255, 0, 128, 255,
       SoftBlit::Mode::blend, argb(255, 255, 0, 128)},
      {"clear texel leaves the pixel", argb(0, 255, 255, 255), argb(255, 10, 20, 30), 255, 255, 255,
       255, SoftBlit::Mode::blend, argb(255, 10, 20, 30)},
      {"added, the pixel's alpha stays", argb(255, 100, 100, 100), argb(60, 200, 10, 0), 255, 255,
       255, 255, SoftBlit::Mode::add, argb(60, 255, 110, 100)},
      {"replaced, tinted", argb(255, 200, 200, 200), argb(255, 1, 2, 3), 255, 128, 0, 255,
       SoftBlit::Mode::replace, argb(255, 200, 100, 0)},
  };
  for (const Case& c : cases) {
    // Wide enough for the vector loop and the pixel-by-pixel tail alike.
    constexpr int kWidth = 11;
    SoftImage image = picture_of(kWidth, 1, c.picture);
    Canvas canvas(kWidth, 1, c.under);
    SoftBlit b;
    b.w = kWidth;
    b.h = 1;
    b.red = c.red;
    b.green = c.green;
    b.blue = c.blue;
    b.alpha = c.alpha;
    b.mode = c.mode;
    SoftTarget target = canvas.target();
    engine::soft_blit(image, b, target, SoftClip{0, 0, kWidth, 1});
    for (int x = 0; x < kWidth; ++x) {
      EXPECT_EQ(canvas.at(x, 0), c.expected) << c.what << " at " << x;
    }
  }
}

TEST(SoftBlit, DrawsOnlyInsideTheClipTheTargetAndThePicture) {
  SoftImage image = picture_of(4, 4, argb(255, 255, 0, 0));
  Canvas canvas(8, 8, argb(255, 0, 0, 0));
  SoftBlit b;
  b.src_x = 2;  // two columns of the picture exist from here, though four are asked for
  b.w = 4;
  b.h = 4;
  b.x = -1;
  b.y = 5;  // runs off the bottom
  SoftTarget target = canvas.target();
  engine::soft_blit(image, b, target, SoftClip{0, 0, 8, 7});
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      bool drawn = x == 0 && y >= 5 && y < 7;
      EXPECT_EQ(canvas.at(x, y), drawn ? argb(255, 255, 0, 0) : argb(255, 0, 0, 0))
          << x << "," << y;
    }
  }
}

// Black to white over two texels, scaled to eight pixels: texel centres on pixel centres, the
// edges continuing the outermost texels.
constexpr std::uint32_t kRamp[8] = {0, 0, 32, 96, 159, 223, 255, 255};

TEST(SoftScale, BilinearRampAcrossAndDownMatchesTheTexelCentres) {
  std::uint32_t black = argb(255, 0, 0, 0), white = argb(255, 255, 255, 255);
  auto grey = [](std::uint32_t v) { return argb(255, v, v, v); };
  {
    // Across, three rows high: every row is the same.
    std::vector<std::uint32_t> pixels{black, white};
    Canvas canvas(8, 3, 0);
    SoftTarget target = canvas.target();
    engine::soft_scale(pixels.data(), 2, 1, 2, target);
    for (int y = 0; y < 3; ++y) {
      for (int x = 0; x < 8; ++x) EXPECT_EQ(canvas.at(x, y), grey(kRamp[x])) << "across " << x;
    }
  }
  {
    // Down, nineteen columns wide: the vector loops and the tail.
    constexpr int kWidth = 19;
    std::vector<std::uint32_t> pixels(kWidth * 2, black);
    std::fill(pixels.begin() + kWidth, pixels.end(), white);
    Canvas canvas(kWidth, 8, 0);
    SoftTarget target = canvas.target();
    engine::soft_scale(pixels.data(), kWidth, 2, kWidth, target);
    for (int y = 0; y < 8; ++y) {
      for (int x = 0; x < kWidth; ++x)
        EXPECT_EQ(canvas.at(x, y), grey(kRamp[y])) << "down " << x << "," << y;
    }
  }
}

TEST(SoftCopy, TurnedAdditiveCopyAddsItsColourAndKeepsTheTargetsAlpha) {
  SoftImage image = picture_of(8, 8, argb(255, 100, 50, 0));
  Canvas canvas(16, 16, argb(40, 10, 10, 10));
  engine::SoftCopy c;
  c.src_w = 8;
  c.src_h = 8;
  c.x = 4;
  c.y = 4;
  c.w = 8;
  c.h = 8;
  c.centre_x = 4;
  c.centre_y = 4;
  c.clockwise_degrees = 90;  // a square turned a quarter covers the same pixels
  c.additive = true;
  SoftTarget target = canvas.target();
  engine::soft_copy(image, c, target, SoftClip{0, 0, 16, 16});
  EXPECT_EQ(canvas.at(8, 8), argb(40, 110, 60, 10));
  EXPECT_EQ(canvas.at(1, 1), argb(40, 10, 10, 10));
}

}  // namespace
