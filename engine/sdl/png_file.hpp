// A fast writer of opaque screenshots as PNG files: 8-bit RGB rows, each filtered with "up" (the
// difference to the row above, which flattens the sky's gradients and the tiled art), deflated at
// zlib's fastest level. It writes a frame several times faster than a general encoder that tries
// every filter on every row, for files about a third larger.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace engine {

// Writes `height` rows of `width` pixels of 0xAARRGGBB (alpha ignored), `stride` pixels apart.
// On failure returns false with the reason in error; a partly written file is removed.
bool write_rgb_png(const std::filesystem::path& path, int width, int height,
                   const std::uint32_t* pixels, std::size_t stride, std::string& error);

}  // namespace engine
