/*
 * Plays named sounds through SDL_mixer on a fixed set of channels. play loads a sound on first
 * use, gets a channel from free_channel and records the priority there for later calls to compare;
 * stop and is_playing find a sound by its chunk pointer.
 */
#include "engine/sdl/mixer_audio.hpp"

#include <SDL.h>

namespace engine {

std::unique_ptr<MixerAudio> MixerAudio::open(const std::filesystem::path& asset_dir, MediaLog log) {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    if (log) log(std::string("no audio: ") + SDL_GetError());
    return nullptr;
  }
  if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
    if (log) log(std::string("no audio device: ") + Mix_GetError());
    // Balances the SDL_InitSubSystem above, since no object exists whose destructor would do it.
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return nullptr;
  }
  Mix_AllocateChannels(kChannels);
  return std::unique_ptr<MixerAudio>(new MixerAudio(asset_dir, std::move(log)));
}

std::unique_ptr<Audio> make_mixer_audio(const std::filesystem::path& asset_dir, MediaLog log) {
  return MixerAudio::open(asset_dir, std::move(log));
}

MixerAudio::MixerAudio(const std::filesystem::path& asset_dir, MediaLog log)
    : assets_(asset_dir), log_(std::move(log)), channels_(kChannels) {}

MixerAudio::~MixerAudio() {
  // Channels are halted before their chunks are freed, and the chunks go before the mixer closes.
  Mix_HaltChannel(-1);
  for (auto& [name, c] : chunks_) {
    if (c) Mix_FreeChunk(c);
  }
  Mix_CloseAudio();
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

Mix_Chunk* MixerAudio::chunk(const std::string& sound) {
  auto it = chunks_.find(sound);
  if (it != chunks_.end()) return it->second;
  std::string file = assets_.sound_file(sound).string();
  Mix_Chunk* c = Mix_LoadWAV(file.c_str());
  if (!c && log_) log_("cannot load sound " + file + ": " + Mix_GetError());
  // A failed load is stored as null too, so it is logged once and not tried again.
  chunks_[sound] = c;
  return c;
}

// An idle channel wins; otherwise the lowest priority strictly below the new one. If all are busy
// with priorities 3, 1 and 1, a request of 2 takes channel 1 and a request of 1 gets -1.
int MixerAudio::free_channel(int priority) const {
  int lowest = -1;
  for (int k = 0; k < kChannels; ++k) {
    if (!Mix_Playing(k)) return k;
    if (channels_[k].priority < priority &&
        (lowest < 0 || channels_[k].priority < channels_[lowest].priority)) {
      lowest = k;
    }
  }
  return lowest;
}

void MixerAudio::play(const std::string& sound, int priority, bool loop) {
  played_.push_back(sound);
  Mix_Chunk* c = chunk(sound);
  if (!c) return;
  int channel = free_channel(priority);
  if (channel < 0) return;  // every voice is busy with sounds that matter as much
  Mix_HaltChannel(channel);
  if (Mix_PlayChannel(channel, c, loop ? -1 : 0) < 0) return;
  channels_[channel] = Channel{sound, priority};
}

void MixerAudio::stop(const std::string& sound) {
  auto it = chunks_.find(sound);
  if (it == chunks_.end() || !it->second) return;
  for (int k = 0; k < kChannels; ++k) {
    if (Mix_GetChunk(k) == it->second) Mix_HaltChannel(k);
  }
}

void MixerAudio::stop_all() { Mix_HaltChannel(-1); }

bool MixerAudio::is_playing(const std::string& sound) const {
  auto it = chunks_.find(sound);
  if (it == chunks_.end() || !it->second) return false;
  for (int k = 0; k < kChannels; ++k) {
    // A finished channel can still report its last chunk, so the pointer alone proves nothing.
    if (Mix_Playing(k) && Mix_GetChunk(k) == it->second) return true;
  }
  return false;
}

}  // namespace engine
