// A Flarnwick game for measurements: the real rooms and assets, a stored player so start-up goes
// straight to the title, and helpers that fly a run to a busy world (level 10, a screen full of
// columns and spawns) the way a player would: start control, then a held pointer.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/game.hpp"
#include "engine/sdl/media.hpp"
#include "frontend/controls/start_controls.hpp"
#include "game/effects/effects.hpp"
#include "game/flarnwick.hpp"
#include "game/pickups/bonus.hpp"
#include "game/player/bullet.hpp"
#include "game/player/player.hpp"
#include "game/world/world_objects.hpp"

namespace flarnwick_bench {

inline std::vector<engine::RoomDef> real_rooms() {
  std::string error;
  return engine::load_rooms(std::string(FLARNWICK_ASSET_DIR) + "/rooms.txt", error);
}

// Writes the settings of a player who has played before: name stored, static levels, no sound.
inline void write_settings(const std::filesystem::path& dir, double high_score = 0) {
  std::filesystem::create_directories(dir);
  std::ofstream out(dir / "settings.ini");
  out << "[gamedata]\nplayer_name=\"123456Bench\"\nplayer_name_x=\"123456\"\nhigh_score=" << high_score
      << "\nmusic_enabled=0\nsoundfx_enabled=0\nstatic_levels=1\n";
}

class BenchGame {
 public:
  // renderer: draw into an offscreen software canvas of the window's size (else no drawing).
  BenchGame(int width, int height, bool renderer, std::int64_t seed = 7) {
    namespace fs = std::filesystem;
    static int counter = 0;
    dir_ = fs::temp_directory_path() /
           ("flarnwick-bench-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    fs::remove_all(dir_);
    write_settings(dir_);
    engine::GameConfig config;
    config.seed = seed;
    config.seed_given = true;
    config.data_dir = dir_;
    config.asset_dir = FLARNWICK_ASSET_DIR;
    config.log = [](const std::string&, engine::LogLevel) {};
    auto probe = std::make_shared<engine::Assets>(FLARNWICK_ASSET_DIR);
    auto audio = std::make_unique<engine::SilentAudio>(
        [probe](const std::string& s) { return probe->sound_seconds(s); });
    std::unique_ptr<engine::Renderer> r;
    if (renderer) r = engine::make_software_renderer(FLARNWICK_ASSET_DIR, width, height);
    auto backend =
        std::make_unique<engine::HeadlessBackend>(width, height, std::move(r), std::move(audio));
    game = std::make_unique<flarnwick::Flarnwick>(config, real_rooms(), std::move(backend));
    game->start();
  }
  ~BenchGame() {
    game.reset();
    std::error_code error;
    std::filesystem::remove_all(dir_, error);
  }

  void frames(int n) {
    for (int k = 0; k < n; ++k) game->run_frame();
  }
  std::pair<double, double> window_of(double rx, double ry) const {
    engine::Rect port = game->view_port();
    engine::View v = game->view();
    return {port.x + (rx - v.x) * port.w / v.w, port.y + (ry - v.y) * port.h / v.h};
  }
  void input(engine::InputEvent::Kind kind, double rx, double ry) {
    auto [x, y] = window_of(rx, ry);
    game->push_input({kind, x, y, 0, ""});
  }
  bool flying() const { return game->first<flarnwick::Player_obj>() != nullptr; }

  // From the title (or the game-over panel): presses the start control and waits for the bird.
  bool start_run() {
    for (int k = 0; k < 600 && !game->exists<flarnwick::Button_Start_obj>(); ++k) frames(1);
    auto* start = game->first<flarnwick::Button_Start_obj>();
    if (!start) return false;
    input(engine::InputEvent::Kind::press, start->x, start->y);
    frames(1);
    input(engine::InputEvent::Kind::release, start->x, start->y);
    for (int k = 0; k < 300 && !flying(); ++k) frames(1);
    return flying();
  }
  // Holds the pointer in the upper part of the view, where the bird is safest.
  void hold(double rx = 300, double ry = 120) { input(engine::InputEvent::Kind::press, rx, ry); }

  // A run at level 10, at its full scroll speed, with the world built up across the whole view.
  bool busy(int build_frames = 90) {
    if (!start_run()) return false;
    hold();
    game->global.level_progress = 900;
    game->global.bgspeed = 13;
    for (int k = 0; k < build_frames && flying(); ++k) step_busy();
    return flying();
  }
  // One frame of the busy world: bonus pickups (each with its sparkle) are kept coming, and a hazard
  // about to meet the bird is taken away, so that one run keeps the world busy for a long time.
  void step_busy() {
    if (auto* bird = game->first<flarnwick::Player_obj>()) {
      engine::Box near = bird->bounding_box();
      near.left -= 24, near.top -= 24, near.right += 48, near.bottom += 24;
      game->with_all<flarnwick::Collision_par>([&](flarnwick::Collision_par& hazard) {
        if (hazard.bounding_box().meets(near)) hazard.remove();
      });
    }
    // Bullets fly on to the right for as long as the run lasts; far beyond the view they can meet
    // nothing any more, so a long measured run does not pile them up.
    engine::View v = game->view();
    game->with_all<flarnwick::Bullet_par>([&](flarnwick::Bullet_par& bullet) {
      if (bullet.x > v.x + v.w + 512) bullet.remove();
    });
    if (game->all(flarnwick::BRL_FX_Sparkle_obj::static_class()).size() < 4) {
      engine::View v = game->view();
      game->create<flarnwick::Bonus_obj>(v.x + v.w + 32, v.y + 48 + double((bonus_row_++ % 4) * 56));
    }
    game->run_frame();
  }

  std::unique_ptr<flarnwick::Flarnwick> game;

 private:
  int bonus_row_ = 0;
  std::filesystem::path dir_;
};

}  // namespace flarnwick_bench
