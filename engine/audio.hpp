// Sound playback. The game plays, stops and asks about sounds by name.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace engine {

class Audio {
 public:
  virtual ~Audio() = default;
  virtual void play(const std::string& sound, int priority, bool loop) = 0;
  // Stops every playing instance of the sound.
  virtual void stop(const std::string& sound) = 0;
  virtual void stop_all() = 0;
  virtual bool is_playing(const std::string& sound) const = 0;
  // Called once a frame with the game's frame rate, so that timing-only audio can follow time.
  virtual void update(double seconds_elapsed) { (void)seconds_elapsed; }
  // Every sound started so far, in order, for tests.
  const std::vector<std::string>& played() const { return played_; }

 protected:
  std::vector<std::string> played_;
};

// Plays nothing, but knows how long each sound lasts, so that "is it playing" answers as it would.
class SilentAudio : public Audio {
 public:
  using Length = std::function<double(const std::string&)>;
  explicit SilentAudio(Length length) : length_(std::move(length)) {}
  void play(const std::string& sound, int priority, bool loop) override;
  void stop(const std::string& sound) override;
  void stop_all() override { playing_.clear(); }
  bool is_playing(const std::string& sound) const override;
  void update(double seconds_elapsed) override;

 private:
  struct Voice {
    std::string sound;
    double remaining;
    bool loop;
  };
  Length length_;
  std::vector<Voice> playing_;
};

}  // namespace engine
