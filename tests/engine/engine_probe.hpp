// A bare engine game for the engine's own tests: rooms built in code, no window, a fresh storage
// folder, and a record of the events that probe instances note down.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio.hpp"
#include "engine/backend.hpp"
#include "engine/game.hpp"

namespace engine_probe {

class ProbeGame : public engine::Game {
 public:
  using engine::Game::Game;
  std::vector<std::string> events;
  void note(const std::string& event) { events.push_back(event); }
  // "F<frame> <event>", so tests can see in which frame something ran.
  void note_frame(const std::string& event) { note("F" + std::to_string(frame()) + " " + event); }

 protected:
  void dump_globals(engine::StateWriter& out) const override {
    out.field("probe_score", 42);
    out.field("probe_name", "Ann \"A\"");
  }
};

inline ProbeGame& probe(const engine::Instance& i) { return static_cast<ProbeGame&>(i.game()); }

inline std::filesystem::path fresh_folder(const std::string& tag) {
  static int counter = 0;
  auto dir = std::filesystem::temp_directory_path() /
             ("flarnwick-etest-" + tag + "-" + std::to_string(::getpid()) + "-" +
              std::to_string(counter++));
  std::filesystem::remove_all(dir);
  return dir;
}

inline engine::RoomDef room(const std::string& name, bool persistent = false,
                            std::vector<engine::Placement> placed = {}) {
  engine::RoomDef r;
  r.name = name;
  r.persistent = persistent;
  r.instances = std::move(placed);
  return r;
}

// Sprites every probe game has: 32x32 boxes, one with its origin at the top-left corner and one
// with its origin in the middle.
inline constexpr const char* kCornerSprite = "TestProbe_corner_spr";
inline constexpr const char* kCentreSprite = "TestProbe_centre_spr";

class ProbeWorld {
 public:
  explicit ProbeWorld(std::vector<engine::RoomDef> rooms = {room("TestProbe_room")},
                      std::filesystem::path data_dir = {}, bool start = true) {
    dir_ = fresh_folder("data");
    engine::GameConfig config;
    config.seed = 7;
    config.data_dir = data_dir.empty() ? dir_ : data_dir;
    config.asset_dir = dir_;  // no manifest: the sprites below are all there is
    config.record_draws = true;
    config.log = [this](const std::string& line, engine::LogLevel) { log.push_back(line); };
    auto audio = std::make_unique<engine::SilentAudio>([](const std::string&) { return 0.0; });
    auto backend = std::make_unique<engine::HeadlessBackend>(1024, 768, nullptr, std::move(audio));
    game = std::make_unique<ProbeGame>(config, std::move(rooms), std::move(backend));
    game->assets().add_sprite(engine::Sprite{kCornerSprite, 1, 32, 32, 0, 0, {0, 0, 32, 32}});
    game->assets().add_sprite(engine::Sprite{kCentreSprite, 8, 32, 32, 16, 16, {0, 0, 32, 32}});
    if (start) game->start();
  }
  ~ProbeWorld() {
    game.reset();
    std::error_code error;
    std::filesystem::permissions(dir_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, error);
    std::filesystem::remove_all(dir_, error);
  }
  ProbeWorld(const ProbeWorld&) = delete;
  ProbeWorld& operator=(const ProbeWorld&) = delete;

  ProbeGame& operator*() { return *game; }
  ProbeGame* operator->() { return game.get(); }
  void frames(int n) {
    for (int k = 0; k < n; ++k) game->run_frame();
  }
  void input(engine::InputEvent::Kind kind, double x = 0, double y = 0, int key = 0) {
    game->push_input(engine::InputEvent{kind, x, y, key, ""});
  }
  const std::filesystem::path& dir() const { return dir_; }
  bool logged_containing(const std::string& part) const {
    for (const auto& line : log) {
      if (line.find(part) != std::string::npos) return true;
    }
    return false;
  }

  std::unique_ptr<ProbeGame> game;
  std::vector<std::string> log;

 private:
  std::filesystem::path dir_;
};

}  // namespace engine_probe
