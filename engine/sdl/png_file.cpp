/*
 * Builds a PNG file in memory from 32-bit pixels and writes it out in one go. write_rgb_png checks
 * its input, has filtered_rows turn the pixels into scan lines, deflates them with zlib and wraps
 * header, data and end mark in chunks. The steps hand byte vectors to each other, so the disk is
 * not touched until the picture is complete.
 */
#include "engine/sdl/png_file.hpp"

#include <zlib.h>

#include <fstream>
#include <vector>

namespace engine {

namespace {

// Most significant byte first, as PNG wants it on any machine: 0x01020304 is appended as 01 02 03
// 04.
void put32(std::vector<unsigned char>& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8)
    out.push_back(static_cast<unsigned char>(v >> shift));
}

// One chunk: length, type, data, and the CRC of type and data.
void chunk(std::vector<unsigned char>& out, const char type[4], const unsigned char* data,
           std::size_t size) {
  put32(out, static_cast<std::uint32_t>(size));
  // Taken after the length is out, because the CRC leaves the length out: for 13 bytes of data it
  // runs over 17.
  std::size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data, data + size);
  uLong crc = crc32(0L, out.data() + start, static_cast<uInt>(size + 4));
  put32(out, static_cast<std::uint32_t>(crc));
}

// The filtered scan lines: a filter byte (2, "up") and the row's RGB bytes minus the row above
// (the first row against zeros).
std::vector<unsigned char> filtered_rows(int width, int height, const std::uint32_t* pixels,
                                         std::size_t stride) {
  // The filter byte plus three bytes a pixel: a width of 2 gives 7.
  const std::size_t row_bytes = 1 + 3 * std::size_t(width);
  std::vector<unsigned char> rows(row_bytes * std::size_t(height));
  for (int y = 0; y < height; ++y) {
    const std::uint32_t* src = pixels + std::size_t(y) * stride;
    const std::uint32_t* above = y > 0 ? src - stride : nullptr;
    unsigned char* out = rows.data() + std::size_t(y) * row_bytes;
    *out++ = 2;
    for (int x = 0; x < width; ++x) {
      const std::uint32_t up = above ? above[x] : 0;
      // The cast keeps the difference modulo 256, so higher channels left in the shifted values do
      // no harm. 0x10 below 0x20 is stored as 0xF0, and a reader adding 0x20 gets 0x10 back.
      for (int shift : {16, 8, 0}) {
        *out++ = static_cast<unsigned char>((src[x] >> shift) - (up >> shift));
      }
    }
  }
  return rows;
}

}  // namespace

bool write_rgb_png(const std::filesystem::path& path, int width, int height,
                   const std::uint32_t* pixels, std::size_t stride, std::string& error) {
  if (width < 1 || height < 1 || !pixels || stride < std::size_t(width)) {
    error = "no picture to save";
    return false;
  }
  std::vector<unsigned char> rows = filtered_rows(width, height, pixels, stride);
  // Goes in as the buffer's capacity and comes back from compress2 as the real length, which the
  // IDAT chunk uses.
  uLongf packed_size = compressBound(static_cast<uLong>(rows.size()));
  std::vector<unsigned char> packed(packed_size);
  if (compress2(packed.data(), &packed_size, rows.data(), static_cast<uLong>(rows.size()),
                Z_BEST_SPEED) != Z_OK) {
    error = "cannot compress the picture";
    return false;
  }

  std::vector<unsigned char> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<unsigned char> header;
  put32(header, static_cast<std::uint32_t>(width));
  put32(header, static_cast<std::uint32_t>(height));
  header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, filters, no interlace
  chunk(file, "IHDR", header.data(), header.size());
  chunk(file, "IDAT", packed.data(), packed_size);
  chunk(file, "IEND", nullptr, 0);

  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (out) out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
  // Closing flushes the buffer, so a full disk still counts as a failure here.
  if (out) out.close();
  if (!out) {
    error = "cannot write " + path.string();
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    return false;
  }
  return true;
}

}  // namespace engine
