// The seam between the engine and the machine it runs on: a window with SDL, or nothing (headless).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/audio.hpp"
#include "engine/draw.hpp"

namespace engine {

class Game;

class Backend {
 public:
  virtual ~Backend() = default;
  // The renderer of the frames, or nullptr when nothing is drawn.
  virtual Renderer* renderer() = 0;
  virtual Audio& audio() = 0;
  // Takes in window, pointer, key and text events and hands them to the game.
  virtual void poll(Game& game) = 0;
  // Waits until the next frame is due at the given frame rate (headless: returns at once).
  virtual void pace(int frames_per_second) = 0;

  virtual int window_width() const = 0;
  virtual int window_height() const = 0;
  virtual int display_width() const = 0;
  virtual int display_height() const = 0;
  virtual double display_dpi_x() const { return 96; }
  virtual double display_dpi_y() const { return 96; }
  virtual bool fullscreen() const = 0;
  // Switches fullscreen; the window's new size reaches the game as a resize.
  virtual void set_fullscreen(Game& game, bool on) = 0;
  virtual void open_url(const std::string& url) = 0;
  virtual void set_text_input(bool on) { (void)on; }
  // A scripted resize of the window: a headless window takes the size at once, a real one asks
  // the window system, and the size it grants reaches the game as a resize.
  virtual void resize_window(Game& game, int width, int height) {
    (void)game, (void)width, (void)height;
  }
  // Microseconds since the backend started.
  virtual std::int64_t micros() const = 0;
};

// Runs with no window and no sound device; frames run as fast as they can.
class HeadlessBackend : public Backend {
 public:
  HeadlessBackend(int width, int height, std::unique_ptr<Renderer> renderer,
                  std::unique_ptr<Audio> audio);
  Renderer* renderer() override { return renderer_.get(); }
  Audio& audio() override { return *audio_; }
  void poll(Game&) override {}
  void pace(int) override {}
  int window_width() const override { return width_; }
  int window_height() const override { return height_; }
  int display_width() const override { return display_width_; }
  int display_height() const override { return display_height_; }
  bool fullscreen() const override { return fullscreen_; }
  void set_fullscreen(Game& game, bool on) override;
  void open_url(const std::string& url) override;
  std::int64_t micros() const override;
  void resize_window(Game& game, int width, int height) override;
  void set_display(int width, int height) {
    display_width_ = width;
    display_height_ = height;
  }
  const std::vector<std::string>& opened_urls() const { return opened_urls_; }

 private:
  int width_, height_;
  int windowed_width_, windowed_height_;
  int display_width_, display_height_;
  bool fullscreen_ = false;
  std::unique_ptr<Renderer> renderer_;
  std::unique_ptr<Audio> audio_;
  std::vector<std::string> opened_urls_;
  std::int64_t start_;
};

}  // namespace engine
