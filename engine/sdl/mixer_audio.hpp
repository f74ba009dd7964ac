// Sound through SDL2_mixer: one chunk per sound, loaded when first played, on a pool of channels.
#pragma once

#include <SDL_mixer.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/assets.hpp"
#include "engine/audio.hpp"
#include "engine/sdl/media.hpp"

namespace engine {

class MixerAudio : public Audio {
 public:
  static constexpr int kChannels = 32;

  // Opens the audio device; nullptr when there is none (the caller plays silently instead).
  static std::unique_ptr<MixerAudio> open(const std::filesystem::path& asset_dir, MediaLog log);
  ~MixerAudio() override;
  MixerAudio(const MixerAudio&) = delete;
  MixerAudio& operator=(const MixerAudio&) = delete;

  void play(const std::string& sound, int priority, bool loop) override;
  void stop(const std::string& sound) override;
  void stop_all() override;
  bool is_playing(const std::string& sound) const override;

 private:
  MixerAudio(const std::filesystem::path& asset_dir, MediaLog log);
  Mix_Chunk* chunk(const std::string& sound);
  // A channel for a new sound: a free one, else one whose sound has a lower priority; -1 if none.
  int free_channel(int priority) const;

  Assets assets_;
  MediaLog log_;
  std::map<std::string, Mix_Chunk*> chunks_;  // nullptr: could not be loaded
  struct Channel {
    std::string sound;
    int priority = 0;
  };
  std::vector<Channel> channels_;
};

}  // namespace engine
