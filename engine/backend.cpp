/*
 * Plays the part of a window by keeping its size as plain numbers. Each size change is stored
 * before the game is told, so a game that asks back already gets the new size.
 */
#include "engine/backend.hpp"

#include <chrono>

#include "engine/game.hpp"

namespace engine {

static std::int64_t steady_micros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

HeadlessBackend::HeadlessBackend(int width, int height, std::unique_ptr<Renderer> renderer,
                                 std::unique_ptr<Audio> audio)
    : width_(width),
      height_(height),
      windowed_width_(width),
      windowed_height_(height),
      display_width_(1920),
      display_height_(1080),
      renderer_(std::move(renderer)),
      audio_(std::move(audio)),
      start_(steady_micros()) {}

void HeadlessBackend::set_fullscreen(Game& game, bool on) {
  // Without this, a second switch to fullscreen would save the display size as the windowed size,
  // and leaving fullscreen could not bring the old window back.
  if (on == fullscreen_) return;
  fullscreen_ = on;
  if (on) {
    windowed_width_ = width_;
    windowed_height_ = height_;
    width_ = display_width_;
    height_ = display_height_;
  } else {
    width_ = windowed_width_;
    height_ = windowed_height_;
  }
  game.window_resized();
}

void HeadlessBackend::resize_window(Game& game, int width, int height) {
  // Sizes below 1 are ignored, and the game is not told.
  if (width < 1 || height < 1) return;
  width_ = width;
  height_ = height;
  game.window_resized();
}

void HeadlessBackend::open_url(const std::string& url) { opened_urls_.push_back(url); }

std::int64_t HeadlessBackend::micros() const { return steady_micros() - start_; }

}  // namespace engine
