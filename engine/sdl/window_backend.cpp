// The window backend (a resizable SDL window, its events, pacing and sound) and the backend factory.
#include <SDL.h>

#include <algorithm>
#include <cctype>
#include <deque>
#include <iostream>

#include "engine/game.hpp"
#include "engine/runner.hpp"
#include "engine/sdl/mixer_audio.hpp"
#include "engine/sdl/sdl_renderer.hpp"
#include "engine/sdl/window_size.hpp"

namespace engine {

namespace {

// Whole seconds and the remainder are converted separately, because ticks * 1000000 could overflow
// for a large counter. At 10000000 ticks a second, 25000000 ticks give 2 * 1000000 + 500000 =
// 2500000 microseconds.
std::int64_t counter_micros(Uint64 ticks) {
  Uint64 freq = SDL_GetPerformanceFrequency();
  return std::int64_t((ticks / freq) * 1000000 + (ticks % freq) * 1000000 / freq);
}

// The engine's key code of an SDL key, or 0 for keys the game does not know.
int engine_key(SDL_Keycode key) {
  switch (key) {
    case SDLK_BACKSPACE:
    case SDLK_AC_BACK: return kKeyBack;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return 13;
    case SDLK_ESCAPE: return 27;
    default: break;
  }
  // SDL's letter codes are the lowercase characters, while the result is uppercase: SDLK_c gives
  // 'A' + 2, which is 'C'.
  if (key >= SDLK_a && key <= SDLK_z) return 'A' + int(key - SDLK_a);  // kKeyS among them
  if (key >= SDLK_0 && key <= SDLK_9) return '0' + int(key - SDLK_0);
  return 0;
}

// Only web addresses go to the browser; anything else (files, other programs' schemes) is refused.
bool web_address(const std::string& url) {
  std::string lower;
  for (char c : url.substr(0, 8)) lower += char(std::tolower(static_cast<unsigned char>(c)));
  if (lower.rfind("http://", 0) != 0 && lower.rfind("https://", 0) != 0) return false;
  // A space, control character or DEL anywhere refuses the whole address. Bytes from 0x80 up pass,
  // so UTF-8 text is accepted.
  return std::none_of(url.begin(), url.end(), [](char c) {
    unsigned char u = static_cast<unsigned char>(c);
    return u < 0x21 || u == 0x7F;
  });
}

class WindowBackend : public Backend {
 public:
  static std::unique_ptr<WindowBackend> open(const Options& options, const Assets& assets,
                                             std::string& error);
  ~WindowBackend() override;

  Renderer* renderer() override { return renderer_.get(); }
  Audio& audio() override { return *audio_; }
  void poll(Game& game) override;
  void pace(int frames_per_second) override;
  int window_width() const override { return width_; }
  int window_height() const override { return height_; }
  int display_width() const override;
  int display_height() const override;
  double display_dpi_x() const override;
  double display_dpi_y() const override;
  bool fullscreen() const override { return fullscreen_; }
  void set_fullscreen(Game& game, bool on) override;
  void open_url(const std::string& url) override;
  void set_text_input(bool on) override;
  void resize_window(Game& game, int width, int height) override;
  std::int64_t micros() const override { return counter_micros(SDL_GetPerformanceCounter() - start_); }

 private:
  WindowBackend() = default;
  // Takes the size the window really has; a change reaches the game as a resize.
  void update_size(Game* game);
  // After a fullscreen switch or a resize the window system answers in its own time: the real
  // size is read every frame for a while, and what SDL believes is then set right.
  void watch_size();
  void settle_size(Game& game);
  SDL_DisplayMode display_mode() const;

  SDL_Window* window_ = nullptr;
  std::unique_ptr<SdlRenderer> renderer_;
  std::unique_ptr<Audio> audio_;
  int width_ = 0, height_ = 0;
  bool fullscreen_ = false;
  bool text_input_ = false;
  bool finger_down_ = false;
  SDL_FingerID finger_ = 0;
  Uint64 start_ = 0;
  std::int64_t next_due_ = -1;     // when the next frame may start
  std::int64_t frame_start_ = 0;   // when the current frame started
  std::int64_t work_micros_ = 0;   // the last frame's own work, without waiting
  std::deque<std::int64_t> frame_times_;  // frame starts of the last second
  std::int64_t watch_until_ = -1;         // while watching the size: until when
};

// How long the window system has to grant a fullscreen switch or a resize.
constexpr std::int64_t kSizeWatchMicros = 1000000;

std::unique_ptr<WindowBackend> WindowBackend::open(const Options& options, const Assets& assets,
                                                   std::string& error) {
  SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");  // the first touch is handled as itself
  SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER) != 0) {
    error = std::string("cannot open a window: ") + SDL_GetError() + " (run with --headless)";
    return nullptr;
  }
  std::unique_ptr<WindowBackend> b(new WindowBackend());
  b->start_ = SDL_GetPerformanceCounter();
  b->window_ = SDL_CreateWindow("Flarnwick", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                options.window_width, options.window_height, SDL_WINDOW_RESIZABLE);
  if (!b->window_) {
    error = std::string("cannot open a window: ") + SDL_GetError() + " (run with --headless)";
    return nullptr;
  }
  SDL_Renderer* r = SDL_CreateRenderer(
      b->window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC | SDL_RENDERER_TARGETTEXTURE);
  if (!r) r = SDL_CreateRenderer(b->window_, -1, SDL_RENDERER_TARGETTEXTURE);
  if (!r) r = SDL_CreateRenderer(b->window_, -1, SDL_RENDERER_SOFTWARE | SDL_RENDERER_TARGETTEXTURE);
  if (!r) {
    error = std::string("cannot draw in the window: ") + SDL_GetError();
    return nullptr;
  }
  b->update_size(nullptr);
  b->renderer_ = std::make_unique<SdlRenderer>(r, nullptr, true, assets.folder(), b->width_,
                                               b->height_, MediaLog{});
  b->audio_ = MixerAudio::open(assets.folder(), [](const std::string& line) {
    std::cerr << line << "\n";
  });
  if (!b->audio_) {
    auto probe = std::make_shared<Assets>(assets.folder());
    b->audio_ = std::make_unique<SilentAudio>(
        [probe](const std::string& sound) { return probe->sound_seconds(sound); });
  }
  SDL_StopTextInput();  // only an open text dialog takes typed text
  return b;
}

// Sound and renderer go first, while the window and SDL still exist; the window goes before its
// subsystem is shut down. After a failed open some of these are null, which each step allows for.
WindowBackend::~WindowBackend() {
  audio_.reset();
  renderer_.reset();
  if (window_) SDL_DestroyWindow(window_);
  SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER);
}

void WindowBackend::update_size(Game* game) {
  int w = 0, h = 0;
  real_window_size(window_, w, h);
  w = std::max(1, w);
  h = std::max(1, h);
  if (w == width_ && h == height_) return;
  width_ = w;
  height_ = h;
  if (game) game->window_resized();
}

void WindowBackend::watch_size() { watch_until_ = micros() + kSizeWatchMicros; }

void WindowBackend::settle_size(Game& game) {
  update_size(&game);
  if (micros() < watch_until_) return;
  watch_until_ = -1;
  // SDL draws for the size it believes the window has; when the window system did not grant it,
  // SDL is told the real one (a refused fullscreen switch leaves the window windowed).
  int w = 0, h = 0;
  SDL_GetWindowSize(window_, &w, &h);
  if (w == width_ && h == height_) return;
  if (fullscreen_) {
    SDL_SetWindowFullscreen(window_, 0);
    fullscreen_ = false;
    game.log("the window system did not make the window fullscreen; it stays windowed",
             LogLevel::warning);
  }
  SDL_SetWindowSize(window_, width_, height_);
  update_size(&game);
}

void WindowBackend::poll(Game& game) {
  // The frame-rate figures: frames started in the last second, and what the last frame's own work
  // would allow.
  std::int64_t now = micros();
  frame_times_.push_back(now);
  while (!frame_times_.empty() && frame_times_.front() <= now - 1000000) frame_times_.pop_front();
  double real = work_micros_ > 0 ? 1e6 / double(work_micros_) : double(frame_times_.size());
  game.set_fps(double(frame_times_.size()), real);
  if (watch_until_ >= 0) settle_size(game);

  using K = InputEvent::Kind;
  auto push = [&game](K kind, double x, double y, int key, std::string text) {
    game.push_input(InputEvent{kind, x, y, key, std::move(text)});
  };
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    switch (e.type) {
      case SDL_QUIT: push(K::quit, 0, 0, 0, ""); break;
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
          update_size(&game);
          renderer_->present_again();
        } else if (e.window.event == SDL_WINDOWEVENT_EXPOSED) {
          renderer_->present_again();
        }
        break;
      case SDL_MOUSEBUTTONDOWN:
        if (e.button.button == SDL_BUTTON_LEFT && e.button.which != SDL_TOUCH_MOUSEID) {
          push(K::press, e.button.x, e.button.y, 0, "");
        }
        break;
      case SDL_MOUSEBUTTONUP:
        if (e.button.button == SDL_BUTTON_LEFT && e.button.which != SDL_TOUCH_MOUSEID) {
          push(K::release, e.button.x, e.button.y, 0, "");
        }
        break;
      case SDL_MOUSEMOTION:
        if (e.motion.which != SDL_TOUCH_MOUSEID) push(K::move, e.motion.x, e.motion.y, 0, "");
        break;
      case SDL_FINGERDOWN:
        if (!finger_down_) {
          finger_down_ = true;
          finger_ = e.tfinger.fingerId;
          push(K::press, e.tfinger.x * width_, e.tfinger.y * height_, 0, "");
        }
        break;
      case SDL_FINGERMOTION:
        if (finger_down_ && e.tfinger.fingerId == finger_) {
          push(K::move, e.tfinger.x * width_, e.tfinger.y * height_, 0, "");
        }
        break;
      case SDL_FINGERUP:
        if (finger_down_ && e.tfinger.fingerId == finger_) {
          finger_down_ = false;
          push(K::release, e.tfinger.x * width_, e.tfinger.y * height_, 0, "");
        }
        break;
      case SDL_KEYDOWN: {
        // Held keys repeat only into the text dialog (for Backspace).
        if (e.key.repeat && !text_input_) break;
        int key = engine_key(e.key.keysym.sym);
        if (key != 0) push(K::key, 0, 0, key, "");
        break;
      }
      case SDL_TEXTINPUT:
        if (text_input_) push(K::text, 0, 0, 0, e.text.text);
        break;
      default: break;
    }
  }
}

// Waits until the next frame is due. A rate below 1 counts as 1; at 60 frames a second the period
// is 1000000 / 60 = 16666 microseconds.
void WindowBackend::pace(int frames_per_second) {
  std::int64_t now = micros();
  std::int64_t present = renderer_ ? renderer_->last_present_micros() : 0;
  // Presenting is left out because it can block on vsync, which is not the game's own work. The
  // minimum of 1 keeps the division in poll valid and marks that a measurement exists.
  work_micros_ = std::max<std::int64_t>(1, now - frame_start_ - present);
  std::int64_t period = 1000000 / std::max(1, frames_per_second);
  // Counting from the previous due time, not from now, keeps small oversleeps from adding up.
  next_due_ = next_due_ < 0 ? now + period : next_due_ + period;
  // A late frame moves the schedule instead of being caught up with a burst of frames.
  if (next_due_ < now) next_due_ = now;
  for (std::int64_t left = next_due_ - micros(); left > 0; left = next_due_ - micros()) {
    // A sleep can overrun, so it stops about a millisecond short: with 5500 microseconds left it
    // asks for 4 ms. The last 2 ms are spent in zero-length delays that recheck the clock.
    if (left > 2000) {
      SDL_Delay(Uint32((left - 1000) / 1000));
    } else {
      SDL_Delay(0);
    }
  }
  // Read after the wait, so waiting is not counted as work by the next call.
  frame_start_ = micros();
}

// Reports the desktop's mode for the display the window is on. An unknown display falls back to
// the first one, and a failed query to the window's own size.
SDL_DisplayMode WindowBackend::display_mode() const {
  SDL_DisplayMode mode{};
  int index = std::max(0, SDL_GetWindowDisplayIndex(window_));
  if (SDL_GetDesktopDisplayMode(index, &mode) != 0) {
    mode.w = width_;
    mode.h = height_;
  }
  return mode;
}

int WindowBackend::display_width() const { return display_mode().w; }
int WindowBackend::display_height() const { return display_mode().h; }

double WindowBackend::display_dpi_x() const {
  float h = 0, v = 0;
  int index = std::max(0, SDL_GetWindowDisplayIndex(window_));
  // A failed query or a zero reading gives 96, so callers get a positive value.
  return SDL_GetDisplayDPI(index, nullptr, &h, &v) == 0 && h > 0 ? h : 96;
}

double WindowBackend::display_dpi_y() const {
  float h = 0, v = 0;
  int index = std::max(0, SDL_GetWindowDisplayIndex(window_));
  return SDL_GetDisplayDPI(index, nullptr, &h, &v) == 0 && v > 0 ? v : 96;
}

void WindowBackend::set_fullscreen(Game& game, bool on) {
  if (on == fullscreen_) return;
  if (SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
    game.log(std::string("cannot switch fullscreen: ") + SDL_GetError(), LogLevel::warning);
    return;
  }
  fullscreen_ = on;
  update_size(&game);
  watch_size();
}

void WindowBackend::resize_window(Game& game, int width, int height) {
  if (width < 1 || height < 1) return;
  SDL_SetWindowSize(window_, width, height);
  update_size(&game);
  watch_size();
}

void WindowBackend::open_url(const std::string& url) {
  if (!web_address(url)) {
    std::cerr << "not opening " << url << ": only http and https addresses are opened\n";
    return;
  }
  if (SDL_OpenURL(url.c_str()) != 0) std::cerr << "cannot open " << url << ": " << SDL_GetError() << "\n";
}

void WindowBackend::set_text_input(bool on) {
  // Kept in step with SDL's own text input, since poll consults this flag for both text and key
  // repeats.
  text_input_ = on;
  if (on) {
    SDL_StartTextInput();
  } else {
    SDL_StopTextInput();
  }
}

}  // namespace

// Returns null with `error` set on failure. `need_renderer` matters only when headless: a window
// always gets a renderer.
std::unique_ptr<Backend> make_backend(const Options& options, const Assets& assets, bool need_renderer,
                                      std::string& error) {
  if (!options.headless) return WindowBackend::open(options, assets, error);
  auto probe = std::make_shared<Assets>(assets.folder());
  auto audio = std::make_unique<SilentAudio>(
      [probe](const std::string& sound) { return probe->sound_seconds(sound); });
  // Stays null when no drawing is needed, and the headless backend is then built without one.
  std::unique_ptr<Renderer> renderer;
  if (need_renderer) {
    renderer = make_software_renderer(assets.folder(), options.window_width, options.window_height,
                                      [](const std::string& line) { std::cerr << line << "\n"; });
    if (!renderer) {
      error = "cannot draw offscreen: " + std::string(SDL_GetError());
      return nullptr;
    }
  }
  return std::make_unique<HeadlessBackend>(options.window_width, options.window_height,
                                           std::move(renderer), std::move(audio));
}

}  // namespace engine
