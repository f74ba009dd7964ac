// The screenshot writer: a valid PNG whose scan lines give back the picture, wrap-around included.
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/sdl/png_file.hpp"

namespace fs = std::filesystem;

namespace {

// Writes a small picture to a temporary file, then takes the PNG apart by hand to rebuild its
// pixels. The big-endian reader serves the chunk walk, which needs sizes, checksums and
// dimensions. The walk gathers the IDAT data, zlib inflates it, and undoing the row filter must
// return the colours that went in. A second test covers refused writes, which must leave a reason
// in the error text.
std::uint32_t be32(const std::string& s, std::size_t at) {
  std::uint32_t v = 0;
  for (int k = 0; k < 4; ++k) v = (v << 8) | static_cast<unsigned char>(s[at + k]);
  return v;
}

}  // namespace

TEST(PngFile, ScanLinesGiveBackThePictureAndEveryChunkCarriesItsCrc) {
  // Three rows of four pixels, two of them padding of a wider stride; the rows change in ways
  // that wrap around below zero and above 255 in the row-to-row difference.
  const int width = 4, height = 3;
  const std::size_t stride = 6;
  // Red of the first pixel goes from 200 to 10 between the first two rows: 10 - 200 wraps to 66,
  // and 200 + 66 = 266 wraps back to 10.
  std::vector<std::uint32_t> pixels = {0xFFC80A00, 0xFF000000, 0xFFFFFFFF, 0xFF123456, 0, 0,  //
                                       0xFF0AC8FF, 0xFFFFFFFF, 0xFF000000, 0xFF654321, 0, 0,  //
                                       0x00C80A00, 0xFF7F8081, 0xFF010203, 0xFFFEFDFC, 0, 0};
  fs::path file =
      fs::temp_directory_path() / ("flarnwick-png-" + std::to_string(::getpid()) + ".png");
  std::string error;
  ASSERT_TRUE(engine::write_rgb_png(file, width, height, pixels.data(), stride, error)) << error;
  std::ifstream in(file, std::ios::binary);
  std::string png((std::istreambuf_iterator<char>(in)), {});
  fs::remove(file);

  ASSERT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  std::string idat;
  std::vector<std::string> types;
  // Twelve bytes make the smallest chunk: size, type and checksum of four bytes each, with no
  // data.
  for (std::size_t at = 8; at + 12 <= png.size();) {
    std::uint32_t size = be32(png, at);
    std::string type = png.substr(at + 4, 4), data = png.substr(at + 8, size);
    // The checksum covers type and data but not the size field, so it starts four bytes in and
    // runs over size + 4.
    uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(png.data() + at + 4), size + 4);
    EXPECT_EQ(be32(png, at + 8 + size), crc) << type;
    if (type == "IHDR") {
      EXPECT_EQ(be32(data, 0), std::uint32_t(width));
      EXPECT_EQ(be32(data, 4), std::uint32_t(height));
      EXPECT_EQ(data.substr(8), std::string("\x08\x02\x00\x00\x00", 5));  // 8-bit RGB
    }
    if (type == "IDAT") idat += data;
    types.push_back(type);
    at += 12 + size;
  }
  EXPECT_EQ(types, (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));

  // One filter byte and 12 colour bytes make 13 per row, 39 for the picture.
  std::vector<unsigned char> rows((1 + 3 * width) * height);
  uLongf rows_size = rows.size();
  ASSERT_EQ(
      uncompress(rows.data(), &rows_size, reinterpret_cast<const Bytef*>(idat.data()), idat.size()),
      Z_OK);
  ASSERT_EQ(rows_size, rows.size());
  // The row above the first counts as zeros; afterwards this holds the last rebuilt row, updated
  // in place.
  std::vector<unsigned char> above(3 * width, 0);
  for (int y = 0; y < height; ++y) {
    const unsigned char* line = rows.data() + y * (1 + 3 * width);
    ASSERT_EQ(line[0], 2) << "row " << y << " is filtered against the row above";
    for (int x = 0; x < width; ++x) {
      std::uint32_t want = pixels[y * stride + x] & 0xFFFFFFu, got = 0;
      for (int c = 0; c < 3; ++c) {
        above[3 * x + c] = static_cast<unsigned char>(above[3 * x + c] + line[1 + 3 * x + c]);
        got = (got << 8) | above[3 * x + c];
      }
      EXPECT_EQ(got, want) << "pixel " << x << "," << y;
    }
  }
}

TEST(PngFile, AnUnwritablePlaceOrAnEmptyPictureIsRefusedWithAReason) {
  std::vector<std::uint32_t> pixel = {0xFF000000};
  std::string error;
  EXPECT_FALSE(engine::write_rgb_png("/nonexistent-folder/shot.png", 1, 1, pixel.data(), 1, error));
  EXPECT_NE(error.find("cannot write"), std::string::npos) << error;
  // Emptied so that the last check can only pass on a reason given by the second call.
  error.clear();
  EXPECT_FALSE(engine::write_rgb_png("/tmp/never.png", 0, 1, pixel.data(), 1, error));
  EXPECT_FALSE(error.empty());
}
