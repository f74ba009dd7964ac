// The SDL face of the engine, as the rest of the engine and the tests see it (no SDL headers here).
#pragma once

#include <filesystem>
#include <functional>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio.hpp"
#include "engine/draw.hpp"

namespace engine {

using MediaLog = std::function<void(const std::string&)>;

// A renderer that keeps the last drawn frame on a canvas, so it can be saved and read back.
class CanvasRenderer : public Renderer {
 public:
  // The colour of a canvas pixel of the last drawn frame; -1 outside the canvas.
  virtual Colour pixel(int x, int y) const = 0;
  virtual int canvas_width() const = 0;
  virtual int canvas_height() const = 0;
};

// Draws into an offscreen software surface; needs no video device. The canvas follows the window
// size that each frame is begun with. Sprites come from `asset_dir`/sprites/NAME.png and the font
// from `asset_dir`/fonts/font_32px.ttf (a system font stands in when it is missing).
std::unique_ptr<CanvasRenderer> make_software_renderer(const std::filesystem::path& asset_dir,
                                                       int width, int height, MediaLog log = {});

// Sound on the audio device through the mixer; nullptr when no device opens.
std::unique_ptr<Audio> make_mixer_audio(const std::filesystem::path& asset_dir, MediaLog log = {});

// Writes 0xAARRGGBB pixels, row by row, as a PNG file (generated images, tools and tests).
bool save_argb_png(const std::filesystem::path& path, int width, int height,
                   const std::vector<std::uint32_t>& pixels);

}  // namespace engine
