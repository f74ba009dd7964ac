// Support for the long tests: the switch that enables them, a leaderboard service in a child
// process, and a game on the real rooms with the network client, stepped frame by frame.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/dialogs.hpp"
#include "engine/game.hpp"
#include "engine/storage.hpp"
#include "frontend/online/network_host.hpp"
#include "frontend/controls/start_controls.hpp"
#include "game/flarnwick.hpp"

#ifndef FLARNWICK_SCORES_BIN
#define FLARNWICK_SCORES_BIN "flarnwick-scores"
#endif

namespace soak {

namespace fs = std::filesystem;

// The long tests run only when FLARNWICK_LONG=1.
#define FLARNWICK_LONG_ONLY()                                                  \
  do {                                                                         \
    const char* on = std::getenv("FLARNWICK_LONG");                            \
    if (!on || std::string(on) != "1") GTEST_SKIP() << "set FLARNWICK_LONG=1"; \
  } while (0)

inline fs::path fresh_dir(const std::string& what) {
  static int counter = 0;
  fs::path dir = fs::temp_directory_path() / ("flarnwick-soak-" + what + "-" + std::to_string(::getpid()) +
                                              "-" + std::to_string(counter++));
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

// The leaderboard service as its own process; restart() brings it back on the same port.
class Service {
 public:
  explicit Service(fs::path dir) : dir_(std::move(dir)) { start(0); }
  ~Service() { stop(); }
  int port() const { return port_; }
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
  bool running() const { return pid_ > 0; }

  void start(int port) {
    fs::path port_file = dir_ / "port";
    fs::remove(port_file);
    std::string db = (dir_ / "scores.db").string();
    std::string port_text = std::to_string(port);
    pid_ = ::fork();
    if (pid_ == 0) {
      std::freopen((dir_ / "service.log").c_str(), "a", stderr);
      ::execl(FLARNWICK_SCORES_BIN, FLARNWICK_SCORES_BIN, "--port", port_text.c_str(), "--db", db.c_str(),
              "--port-file", port_file.c_str(), static_cast<char*>(nullptr));
      std::_Exit(127);
    }
    for (int k = 0; k < 1000; ++k) {
      std::ifstream in(port_file);
      int p = 0;
      if (in >> p && p > 0) {
        port_ = p;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ADD_FAILURE() << "the service did not start";
  }
  // Kills the service at once, as a crash would.
  void kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  void stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  void restart() {
    kill();
    start(port_);
  }

 private:
  fs::path dir_;
  pid_t pid_ = -1;
  int port_ = 0;
};

inline std::vector<engine::RoomDef> real_rooms() {
  std::string error;
  return engine::load_rooms(std::string(FLARNWICK_ASSET_DIR) + "/rooms.txt", error);
}

inline void write_player(const fs::path& data_dir, double high_score) {
  fs::create_directories(data_dir);
  std::ofstream out(data_dir / "settings.ini");
  out << "[gamedata]\nplayer_name=\"123456Soak\"\nplayer_name_x=\"123456\"\nhigh_score=" << high_score
      << "\nmusic_enabled=0\nsoundfx_enabled=0\nstatic_levels=0\n";
}

inline double stored(const fs::path& data_dir, const std::string& key, double fallback = -1) {
  engine::Storage storage(data_dir, {});
  engine::IniFile file(storage, "settings.ini");
  return file.read_real("gamedata", key, fallback);
}

// A whole game on the real rooms, headless, talking to the service at `address` (none: offline).
class Game {
 public:
  Game(const fs::path& data_dir, std::int64_t seed, const std::string& address = "")
      : settings_(data_dir / "settings.ini") {
    engine::GameConfig config;
    config.seed = seed;
    config.seed_given = true;
    config.data_dir = data_dir;
    config.asset_dir = FLARNWICK_ASSET_DIR;
    config.log = [this](const std::string& line, engine::LogLevel) { log.push_back(line); };
    auto probe = std::make_shared<engine::Assets>(FLARNWICK_ASSET_DIR);
    auto audio = std::make_unique<engine::SilentAudio>(
        [probe](const std::string& s) { return probe->sound_seconds(s); });
    auto backend = std::make_unique<engine::HeadlessBackend>(1280, 720, nullptr, std::move(audio));
    game = std::make_unique<flarnwick::Flarnwick>(config, real_rooms(), std::move(backend));
    if (!address.empty()) flarnwick::use_network_online(*game, address);
    game->dialogs().set_interactive(false);
    game->start();
  }
  // Room position to window pixels (the view is letterboxed into the window).
  void at(engine::InputEvent::Kind kind, double rx, double ry) {
    engine::Rect port = game->view_port();
    engine::View v = game->view();
    game->push_input({kind, port.x + (rx - v.x) * port.w / v.w, port.y + (ry - v.y) * port.h / v.h, 0, ""});
  }
  void frame() {
    game->backend().poll(*game);
    game->run_frame();
    const flarnwick::Globals& g = game->global;
    // A run's final score is the last score it stores.
    if (g.level_completed != 0 && completed_ == 0) ++runs_ended;
    if ((g.level_completed != 0 && completed_ == 0) || g.last_score != last_score_) {
      if (g.last_score > best) best = g.last_score;
    }
    completed_ = g.level_completed;
    last_score_ = g.last_score;
    // The reset deletes the settings file: scores count again from nothing.
    if (!fs::exists(settings_)) {
      reset_seen = true;
      best = 0;
    }
  }
  void frames(int n) {
    for (int k = 0; k < n && !game->ended(); ++k) frame();
  }
  // Starts a run from the title (or the game-over panel) and holds the pointer high.
  bool fly() {
    // The start control slides into place; press it once it has stopped.
    double last_y = -1e9;
    for (int k = 0; k < 900 && !game->ended(); ++k) {
      auto* start = game->first<flarnwick::Button_Start_obj>();
      if (start && start->y == last_y) break;
      last_y = start ? start->y : -1e9;
      frame();
    }
    auto* start = game->first<flarnwick::Button_Start_obj>();
    if (!start) return false;
    double x = start->x, y = start->y;
    at(engine::InputEvent::Kind::press, x, y);
    frame();
    at(engine::InputEvent::Kind::release, x, y);
    frames(90);
    at(engine::InputEvent::Kind::press, 300, 120);
    return game->global.level_has_started != 0;
  }

  std::unique_ptr<flarnwick::Flarnwick> game;
  std::vector<std::string> log;
  double best = 0;         // best final score seen (since the last reset)
  bool reset_seen = false;  // the settings file went away during the session
  int runs_ended = 0;

 private:
  fs::path settings_;
  double completed_ = 0;
  double last_score_ = -1;
};

}  // namespace soak
