/*
 * Simulates playback without sound: play records the name and starts a voice with its length,
 * update counts that down, and is_playing looks for a voice still left.
 */
#include "engine/audio.hpp"

#include <algorithm>

namespace engine {

void SilentAudio::play(const std::string& sound, int, bool loop) {
  played_.push_back(sound);
  double length = length_ ? length_(sound) : 0;
  // A sound of length 0 that does not loop is recorded but never counts as playing.
  if (length > 0 || loop) playing_.push_back(Voice{sound, length, loop});
}

void SilentAudio::stop(const std::string& sound) {
  std::erase_if(playing_, [&](const Voice& v) { return v.sound == sound; });
}

bool SilentAudio::is_playing(const std::string& sound) const {
  return std::any_of(playing_.begin(), playing_.end(),
                     [&](const Voice& v) { return v.sound == sound; });
}

void SilentAudio::update(double seconds_elapsed) {
  for (auto& voice : playing_) {
    if (!voice.loop) voice.remaining -= seconds_elapsed;
  }
  std::erase_if(playing_, [](const Voice& v) { return !v.loop && v.remaining <= 0; });
}

}  // namespace engine
