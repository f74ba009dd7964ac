// Helpers for the start-up tests: a game on the real room list, started with or without a settings
// file, and a way to run frames until something happens.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <regex>
#include <string>

#include "engine/dialogs.hpp"
#include "engine/storage.hpp"
#include "support/game_fixture.hpp"

namespace startup_testing {

using testing_support::TestGame;
using testing_support::TestGameOptions;

// A fresh data folder for one test, holding settings.ini when given its text.
inline std::filesystem::path data_folder(const std::optional<std::string>& settings) {
  namespace fs = std::filesystem;
  static int counter = 0;
  fs::path dir = fs::temp_directory_path() / ("flarnwick-startup-" + std::to_string(::getpid()) +
                                              "-" + std::to_string(counter++));
  fs::remove_all(dir);
  fs::create_directories(dir);
  if (settings) std::ofstream(dir / "settings.ini", std::ios::binary) << *settings;
  return dir;
}

// The game on its own rooms; the begin room hands over to the start-up room at the end of frame 1.
inline std::unique_ptr<TestGame> game_on(engine::Platform platform,
                                         const std::optional<std::string>& settings = {},
                                         int window_width = 1280, int window_height = 720) {
  TestGameOptions options = TestGameOptions::real_rooms(platform);
  options.window_width = window_width;
  options.window_height = window_height;
  options.data_dir = data_folder(settings);
  return std::make_unique<TestGame>(options);
}

// Runs frames until the condition holds; false when it did not within the limit.
inline bool run_until(TestGame& game, const std::function<bool()>& done, int limit = 600) {
  for (int k = 0; k < limit; ++k) {
    if (done()) return true;
    game.frames(1);
  }
  return done();
}

inline bool dialog_open(TestGame& game) { return game->dialogs().text_open(); }

inline std::string file_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

struct BinaryRun {
  int exit_code = -1;
  std::string state;     // the state dump at the end of the run
  std::string log;       // the log file
  std::string terminal;  // what the run wrote to the terminal (its standard error)
};

enum class LogFile { kept, none };

// Runs the game binary headless for a number of frames on a data folder, with an input script and
// further options (such as `--seed 2`); with LogFile::none it is given no --log.
inline BinaryRun run_binary(const std::filesystem::path& data, std::int64_t frames,
                            const std::string& script, const std::string& options = "",
                            LogFile log_file = LogFile::kept) {
  namespace fs = std::filesystem;
  fs::path work = data.parent_path() / (data.filename().string() + "-run");
  fs::create_directories(work);
  fs::path input = work / "input.txt";
  std::ofstream(input) << script;
  fs::path dump = work / "out.json";
  std::string command =
      std::string("'") + FLARNWICK_BINARY + "' --headless --data-dir '" + data.string() +
      "' --input '" + input.string() + "' --frames " + std::to_string(frames) + " --dump-state '" +
      dump.string() + "' " +
      (log_file == LogFile::kept ? "--log '" + (work / "log.txt").string() + "' " : std::string()) +
      options + " 2>'" + (work / "terminal.txt").string() + "'";
  BinaryRun run;
  run.exit_code = std::system(command.c_str());
  run.state = file_text(dump);
  run.log = file_text(work / "log.txt");
  run.terminal = file_text(work / "terminal.txt");
  std::error_code error;
  fs::remove_all(work, error);
  return run;
}

// A text or number field of a state dump, by its key ("<missing>" or -1 when absent).
inline std::string dumped_text(const std::string& json, const std::string& key) {
  std::smatch m;
  std::regex pattern("\"" + key + "\":\"([^\"]*)\"");
  return std::regex_search(json, m, pattern) ? m[1].str() : "<missing>";
}
inline double dumped_number(const std::string& json, const std::string& key) {
  std::smatch m;
  std::regex pattern("\"" + key + "\":(-?[0-9.]+)");
  return std::regex_search(json, m, pattern) ? std::stod(m[1].str()) : -1;
}

inline engine::IniFile stored_settings(TestGame& game) {
  return engine::IniFile::from_text(file_text(game.data_dir() / "settings.ini"));
}

}  // namespace startup_testing
