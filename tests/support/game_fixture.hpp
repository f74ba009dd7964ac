// A Flarnwick game for tests: headless, recorded draws, a fresh storage folder, scripted input.
#pragma once

#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/game.hpp"
#include "game/flarnwick.hpp"

namespace testing_support {

// Options of a test game; `on(platform)` is the short form for the common case.
struct TestGameOptions {
  engine::Platform platform = engine::Platform::desktop;
  std::int64_t seed = 1;
  int window_width = 1280, window_height = 720;
  // Empty: one plain room "Test_room" (1024x768, view at 0,0). "real": the game's own room list.
  std::string rooms;
  std::filesystem::path data_dir;  // empty: a new temporary folder

  static TestGameOptions on(engine::Platform p) {
    TestGameOptions o;
    o.platform = p;
    return o;
  }
  static TestGameOptions real_rooms(engine::Platform p = engine::Platform::desktop) {
    TestGameOptions o;
    o.platform = p;
    o.rooms = "real";
    return o;
  }
};

// Must stay at one address, because the log callback given to the game captures `this`. The
// unique_ptr member rules out copying, and the declared destructor means no implicit move.
class TestGame {
 public:
  explicit TestGame(TestGameOptions options = {}) {
    namespace fs = std::filesystem;
    data_dir_ = options.data_dir;
    // The process id keeps test processes running side by side apart, and the counter separates
    // games within one process: for process 4321, flarnwick-test-4321-0, then -1. Leftovers under
    // a reused id are cleared. A folder given by the caller is not emptied here, so files prepared
    // in it are there when the game starts.
    if (data_dir_.empty()) {
      static int counter = 0;
      data_dir_ = fs::temp_directory_path() /
                  ("flarnwick-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
      fs::remove_all(data_dir_);
    }
    engine::GameConfig config;
    config.platform = options.platform;
    config.seed = options.seed;
    config.data_dir = data_dir_;
    config.asset_dir = FLARNWICK_ASSET_DIR;
    config.record_draws = true;
    config.log = [this](const std::string& line, engine::LogLevel) { log.push_back(line); };
    std::vector<engine::RoomDef> rooms;
    // Only the exact text "real" loads the game's list; any other text gets the plain room.
    if (options.rooms == "real") {
      std::string error;
      rooms = engine::load_rooms(std::string(FLARNWICK_ASSET_DIR) + "/rooms.txt", error);
    } else {
      engine::RoomDef room;
      room.name = "Test_room";
      rooms.push_back(room);
    }
    // Shared so that the lambda below keeps the assets alive after the constructor returns.
    auto assets_probe = std::make_shared<engine::Assets>(FLARNWICK_ASSET_DIR);
    auto audio = std::make_unique<engine::SilentAudio>(
        [assets_probe](const std::string& s) { return assets_probe->sound_seconds(s); });
    auto backend = std::make_unique<engine::HeadlessBackend>(options.window_width,
                                                             options.window_height, nullptr,
                                                             std::move(audio));
    // Taken before the move, which leaves `backend` null. The game owns the object from then on.
    backend_ = backend.get();
    game = std::make_unique<flarnwick::Flarnwick>(config, rooms, std::move(backend));
    game->start();
  }
  // The game goes first, while `log` still exists for its callback: members are destroyed in
  // reverse order, so `log` would otherwise go before `game`. The folder is then deleted, even one
  // the caller supplied. The error_code form keeps a failed removal from throwing out of a
  // destructor.
  ~TestGame() {
    game.reset();
    std::error_code error;
    std::filesystem::remove_all(data_dir_, error);
  }

  flarnwick::Flarnwick& operator*() { return *game; }
  flarnwick::Flarnwick* operator->() { return game.get(); }
  flarnwick::Globals& global() { return game->global; }
  engine::HeadlessBackend& backend() { return *backend_; }
  const std::filesystem::path& data_dir() const { return data_dir_; }

  void frames(int n) {
    for (int k = 0; k < n; ++k) game->run_frame();
  }
  // Pointer events in window pixels, applied at the start of the next frame.
  void press(double x, double y) { game->push_input({engine::InputEvent::Kind::press, x, y, 0, ""}); }
  void move(double x, double y) { game->push_input({engine::InputEvent::Kind::move, x, y, 0, ""}); }
  void release(double x, double y) {
    game->push_input({engine::InputEvent::Kind::release, x, y, 0, ""});
  }
  void key(int code) { game->push_input({engine::InputEvent::Kind::key, 0, 0, code, ""}); }
  void dialog_ok(const std::string& text) {
    game->push_input({engine::InputEvent::Kind::dialog_ok, 0, 0, 0, text});
  }
  void dialog_cancel() { game->push_input({engine::InputEvent::Kind::dialog_cancel, 0, 0, 0, ""}); }
  // Converts a room position to window pixels through the current view, for pointer events.
  std::pair<double, double> room_to_window(double rx, double ry) const {
    // With a 1280x720 port at 0,0 and a 1024x576 view at 0,0, room point (512, 288) becomes (640,
    // 360). The result holds only for the current view, so convert again once the view has moved.
    engine::Rect port = game->view_port();
    engine::View v = game->view();
    return {port.x + (rx - v.x) * port.w / v.w, port.y + (ry - v.y) * port.h / v.h};
  }
  // Compares whole lines, not parts of them, and searches everything logged since construction
  // unless a test clears `log`.
  bool logged(const std::string& line) const {
    for (const auto& l : log) {
      if (l == line) return true;
    }
    return false;
  }

  std::unique_ptr<flarnwick::Flarnwick> game;
  std::vector<std::string> log;

 private:
  std::filesystem::path data_dir_;
  engine::HeadlessBackend* backend_ = nullptr;
};

}  // namespace testing_support
