// The game binary's command line, the input script, and the loop that runs frames.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/game.hpp"

namespace engine {

struct Options {
  bool headless = false;
  std::int64_t frames = -1;  // stop after this many frames; -1 runs until the game ends
  std::int64_t seed = 0;
  bool seed_given = false;  // --seed was on the command line (0 is a seed too)
  Platform platform = Platform::desktop;
  std::filesystem::path data_dir;
  std::filesystem::path asset_dir;
  int window_width = 1280, window_height = 720;
  std::filesystem::path input;
  std::filesystem::path log;
  bool verbose = false;  // the debug log's lines on the terminal too
  std::string online_host;
  // Frame -1 means "at the end of the run".
  std::vector<std::pair<std::int64_t, std::filesystem::path>> dump_state, screenshots, dump_draws;
};

// What the command line asked for: options to run with, or an exit code (help, version, errors).
struct ParsedArgs {
  std::optional<Options> options;
  int exit_code = 0;
};

// Rules for option values that the game built on the engine knows, each empty when it has none.
struct OptionRules {
  // True when the text is an address the leaderboard client can use.
  std::function<bool(const std::string&)> online_host;
};

ParsedArgs parse_args(int argc, const char* const* argv, const std::string& program,
                      const std::string& version, const OptionRules& rules = {});
std::string usage(const std::string& program);

// The input script: `FRAME EVENT ARGS` lines, frames counted from 1.
using InputScript = std::multimap<std::int64_t, InputEvent>;
// Parses a script; on a bad line, returns nullopt and sets error with the line number.
std::optional<InputScript> parse_input_script(const std::string& text, std::string& error);
// Key names of the script: `S`, `back` and single letters.
std::optional<int> key_code(const std::string& name);

// Everything a game built on the engine gives the runner.
struct GameFactory {
  std::string rooms_file = "rooms.txt";  // inside the asset folder
  std::function<std::unique_ptr<Game>(GameConfig, std::vector<RoomDef>, std::unique_ptr<Backend>,
                                      const Options&)>
      make;
};

// One run of the game, a frame at a time: run() loops over it; in a web page the browser runs one
// frame per animation frame.
class Session {
 public:
  // Reads the input script and the room list, opens the backend and starts the game; on failure
  // returns nullptr with the process exit code in exit_code.
  static std::unique_ptr<Session> open(const Options& options, const GameFactory& factory,
                                       int& exit_code);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Runs the next frame: scripted input, the window's events, the frame, its screenshots and
  // dumps. Returns false, running nothing, once the game has ended, the frame limit is reached or
  // a frame failed.
  bool step();
  // Waits until the next frame is due (headless: returns at once).
  void pace();
  // Writes the dumps asked for at the end of the run; returns the process exit code, which is not
  // 0 when a frame failed or a dump or screenshot could not be written.
  int finish();
  Game& game() { return *game_; }

 private:
  Session();
  // Every line goes to the log file; the terminal shows warnings and errors, and debug lines only
  // with --verbose or while the game's debug switch is on.
  void log(LogLevel level, const std::string& line);
  enum class Output { screenshot, state_dump, draw_dump };
  // Writes one screenshot or dump; a failure is reported with its path and fails the run.
  void write_output(Output output, const std::filesystem::path& path);

  Options options_;
  std::ofstream log_file_;
  InputScript script_;
  std::unique_ptr<Game> game_;  // after log_file_: the game logs until it is gone
  bool game_whole_ = false;     // game_ is made and not yet being taken apart
  bool failed_ = false;
  bool output_failed_ = false;  // a dump or screenshot could not be written
  // Headless, the frames whose picture is saved or dumped; in a window every frame is drawn.
  bool draw_every_frame_ = true;
  std::set<std::int64_t> drawn_frames_;
};

// Runs the game the options describe; returns the process exit code. In a web page it hands the
// frames to the browser and returns at once.
int run(const Options& options, const GameFactory& factory);

// Makes the backend the options ask for (a window, or headless with an offscreen renderer when
// screenshots are wanted). Provided by the media layer.
std::unique_ptr<Backend> make_backend(const Options& options, const Assets& assets,
                                      bool need_renderer, std::string& error);

}  // namespace engine
