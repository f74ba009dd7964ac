// Headless backends for runs without a window; the window backend lives with the SDL layer.
#include "engine/runner.hpp"

namespace engine {

std::unique_ptr<Backend> make_backend(const Options& options, const Assets& assets, bool need_renderer,
                                      std::string& error) {
  (void)need_renderer;
  if (!options.headless) {
    error = "this build has no window backend; run with --headless";
    return nullptr;
  }
  auto audio = std::make_unique<SilentAudio>(
      [&assets](const std::string& sound) { return assets.sound_seconds(sound); });
  return std::make_unique<HeadlessBackend>(options.window_width, options.window_height, nullptr,
                                           std::move(audio));
}

}  // namespace engine
