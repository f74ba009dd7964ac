/*
 * Turns a command line into a running game and, at the end, into a process exit code. The
 * arguments become an options record, from which a session is opened: its log, its input script,
 * the output folders, the rooms, the backend and the game are set up in that order, and a failure
 * on the way leaves no session. The run loop then steps the session one frame at a time, feeding
 * in scripted input and writing the outputs due at that frame, until a step returns false.
 * Finishing writes the outputs meant for the end. Code 2 stands for bad arguments or files named
 * in them, 1 for a failure while starting, running or writing.
 */
#include "engine/runner.hpp"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>

#include "engine/dialogs.hpp"
#ifdef __EMSCRIPTEN__
#include "engine/web/browser.hpp"
#endif

namespace engine {

namespace fs = std::filesystem;

// Printed to stdout for --help and to stderr after a bad argument. The text is kept by hand, so an
// option added to parse_args needs its line here too.
std::string usage(const std::string& program) {
  return "usage: " + program +
         " [options]\n"
         "  --help                  show this help and exit\n"
         "  --version               show the version and exit\n"
         "  --headless              no window and no sound device; frames run as fast as they can\n"
         "  --frames N              stop after N frames\n"
         "  --seed N                seed of the random generator (default: from the clock)\n"
         "  --platform KIND         desktop, android, ios or win8 (default desktop)\n"
         "  --data-dir DIR          storage folder (default $XDG_DATA_HOME/flarnwick)\n"
         "  --assets DIR            asset folder (default: the installed or built assets)\n"
         "  --window WxH            window size (default 1280x720)\n"
         "  --input FILE            scripted input, one `FRAME EVENT ARGS` a line\n"
         "  --dump-state [F:]FILE   write the game state as JSON at frame F or at the end\n"
         "  --dump-draws [F:]FILE   write frame F's draw calls as JSON (or the last frame's)\n"
         "  --screenshot-at F:FILE  save frame F as a PNG (may repeat)\n"
         "  --online-host H[:P]     leaderboard service address (default 127.0.0.1:25500)\n"
         "  --log FILE              write the whole log, debug lines included, to FILE\n"
         "  --verbose               show the debug log on the terminal too (warnings and errors\n"
         "                          always show there)\n";
}

namespace {
// Accepts the text only if strtoll consumes it to the end: "12" gives 12, while "12x" leaves end
// at the x and fails. errno is cleared first because strtoll sets it on overflow but never resets
// it, so a stale value would reject a good number. On failure out keeps its old value.
bool parse_int(const std::string& text, std::int64_t& out) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  long long v = std::strtoll(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0') return false;
  out = v;
  return true;
}

// Splits "120:out.json" into frame 120 and the path. When what precedes the first colon is not a
// whole number of 1 or more, the whole text is the path with frame -1, which finish() reads as "at
// the end"; so "a:b.json" is a file name. With frame_required that fallback is refused. "120:"
// fails for its empty path.
bool parse_frame_file(const std::string& text, bool frame_required,
                      std::pair<std::int64_t, fs::path>& out) {
  auto colon = text.find(':');
  std::int64_t frame = -1;
  if (colon != std::string::npos && parse_int(text.substr(0, colon), frame) && frame >= 1) {
    out = {frame, text.substr(colon + 1)};
    return !out.second.empty();
  }
  if (frame_required) return false;
  out = {-1, text};
  return !text.empty();
}

// A variable that is set but empty counts as unset. With neither variable the folder is relative
// to the current directory.
fs::path default_data_dir() {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return fs::path(xdg) / "flarnwick";
  if (const char* home = std::getenv("HOME"); home && *home) {
    return fs::path(home) / ".local" / "share" / "flarnwick";
  }
  return fs::path("flarnwick-data");
}
}  // namespace

// Stops at the first argument that settles the matter: help and version give no options and code
// 0, a mistake gives no options and code 2. A repeated option overwrites its earlier value, except
// the dump and screenshot options, which add to their lists.
ParsedArgs parse_args(int argc, const char* const* argv, const std::string& program,
                      const std::string& version, const OptionRules& rules) {
  Options o;
  auto fail = [&](const std::string& why) {
    std::cerr << program << ": " << why << "\n" << usage(program);
    return ParsedArgs{std::nullopt, 2};
  };
  for (int k = 1; k < argc; ++k) {
    std::string arg = argv[k];
    // Takes the next argument as the option's value and moves k past it, so the loop does not read
    // it again as an option. It is taken even if it starts with dashes.
    auto value = [&](std::string& out) {
      if (k + 1 >= argc) return false;
      out = argv[++k];
      return true;
    };
    std::string v;
    if (arg == "--help") {
      std::cout << usage(program);
      return ParsedArgs{std::nullopt, 0};
    } else if (arg == "--version") {
      std::cout << program << " " << version << "\n";
      return ParsedArgs{std::nullopt, 0};
    } else if (arg == "--headless") {
      o.headless = true;
    } else if (arg == "--verbose") {
      o.verbose = true;
    } else if (arg == "--frames") {
      // Negative counts are refused because step() takes a negative limit as no limit. Zero is
      // allowed and ends the run before its first frame.
      if (!value(v) || !parse_int(v, o.frames) || o.frames < 0) return fail("--frames needs a whole number");
    } else if (arg == "--seed") {
      if (!value(v) || !parse_int(v, o.seed)) return fail("--seed needs a whole number");
      o.seed_given = true;
    } else if (arg == "--platform") {
      if (!value(v)) return fail("--platform needs a kind");
      auto p = parse_platform(v);
      if (!p) return fail("unknown platform " + v + " (desktop, android, ios or win8)");
      o.platform = *p;
    } else if (arg == "--data-dir") {
      if (!value(v) || v.empty()) return fail("--data-dir needs a folder");
      o.data_dir = v;
    } else if (arg == "--assets") {
      if (!value(v) || v.empty()) return fail("--assets needs a folder");
      o.asset_dir = v;
    } else if (arg == "--window") {
      std::int64_t w = 0, h = 0;
      // A missing value is folded into the "no x found" case, so the test below stops before it
      // calls substr with npos. For "1280x720" the x is at 4, giving 1280 and 720.
      auto x = value(v) ? v.find('x') : std::string::npos;
      if (x == std::string::npos || !parse_int(v.substr(0, x), w) || !parse_int(v.substr(x + 1), h) ||
          w < 64 || h < 64 || w > 16384 || h > 16384) {
        return fail("--window needs WxH, for example 1280x720");
      }
      o.window_width = int(w);
      o.window_height = int(h);
    } else if (arg == "--input") {
      if (!value(v) || v.empty()) return fail("--input needs a file");
      o.input = v;
    } else if (arg == "--log") {
      if (!value(v) || v.empty()) return fail("--log needs a file");
      o.log = v;
    } else if (arg == "--online-host") {
      if (!value(v) || v.empty()) return fail("--online-host needs HOST[:PORT]");
      // The address check is supplied by the caller; without one, any non-empty text passes.
      if (rules.online_host && !rules.online_host(v)) {
        return fail("--online-host needs HOST[:PORT] with a port from 1 to 65535, not \"" + v +
                    "\"");
      }
      o.online_host = v;
    } else if (arg == "--dump-state" || arg == "--dump-draws" || arg == "--screenshot-at") {
      // The three options share one format and differ in whether the frame may be left out and in
      // the list that receives the entry.
      std::pair<std::int64_t, fs::path> entry;
      bool need_frame = arg == "--screenshot-at";
      if (!value(v) || !parse_frame_file(v, need_frame, entry)) {
        return fail(arg + (need_frame ? " needs FRAME:FILE" : " needs [FRAME:]FILE"));
      }
      (arg == "--dump-state" ? o.dump_state : arg == "--dump-draws" ? o.dump_draws : o.screenshots)
          .push_back(entry);
    } else {
      return fail("unknown option " + arg);
    }
  }
  if (o.data_dir.empty()) o.data_dir = default_data_dir();
  return ParsedArgs{o, 0};
}

// Letters give their upper-case code, so "s" and "S" both become 83, the value of kKeyS. The named
// keys match in lower case only. The casts to unsigned char are needed because isalnum and toupper
// are undefined for negative char values.
std::optional<int> key_code(const std::string& name) {
  if (name == "back" || name == "backspace") return kKeyBack;
  if (name == "enter") return 13;
  if (name == "escape") return 27;
  if (name.size() == 1 && std::isalnum(static_cast<unsigned char>(name[0]))) {
    return std::toupper(static_cast<unsigned char>(name[0]));
  }
  return std::nullopt;
}

// Fails as a whole on the first bad line, with error naming that line; no partial script is
// returned. Lines need not be sorted by frame, since step() looks events up by frame number.
std::optional<InputScript> parse_input_script(const std::string& text, std::string& error) {
  InputScript script;
  std::istringstream in(text);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    // Files with CRLF line ends keep the \r after getline. Left in, it would make a blank line
    // look like a bad event and would end up in the text of a dialog answer.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    auto first = line.find_first_not_of(" \t");
    // Blank lines and lines whose first visible character is # are skipped after being counted, so
    // the numbers in error messages match the file.
    if (first == std::string::npos || line[first] == '#') continue;
    std::istringstream words(line);
    std::string frame_text, event;
    std::int64_t frame = 0;
    auto bad = [&](const std::string& why) {
      error = "input line " + std::to_string(number) + ": " + why;
      return std::nullopt;
    };
    if (!(words >> frame_text >> event) || !parse_int(frame_text, frame) || frame < 1) {
      return bad("expected FRAME EVENT, with frames counted from 1");
    }
    InputEvent e{};
    using K = InputEvent::Kind;
    auto at_end = [&words] {
      std::string extra;
      return !(words >> extra);
    };
    if (event == "press" || event == "move" || event == "release" || event == "resize") {
      e.kind = event == "press" ? K::press : event == "move" ? K::move : event == "release" ? K::release : K::resize;
      std::string extra;
      // The second read succeeds only if a further word follows, so "press 10 20 30" is refused.
      if (!(words >> e.x >> e.y) || (words >> extra)) return bad(event + " needs X Y");
      if (e.kind == K::resize && (e.x < 64 || e.y < 64)) return bad("resize needs W H of 64 or more");
    } else if (event == "key") {
      std::string name;
      if (!(words >> name)) return bad("key needs a name");
      auto code = key_code(name);
      if (!code) return bad("unknown key " + name);
      if (!at_end()) return bad("key takes one name");
      e.kind = K::key;
      e.key = *code;
    } else if (event == "dialog") {
      std::string answer;
      if (!(words >> answer)) return bad("dialog needs ok TEXT or cancel");
      if (answer == "ok") {
        e.kind = K::dialog_ok;
        // The rest of the line is the answer, inner spaces included. Only the one space that
        // separates it from "ok" is removed, so a second leading space belongs to the text; a bare
        // "dialog ok" answers with empty text.
        std::getline(words, e.text);
        if (!e.text.empty() && e.text[0] == ' ') e.text.erase(0, 1);
      } else if (answer == "cancel") {
        if (!at_end()) return bad("dialog cancel takes nothing more");
        e.kind = K::dialog_cancel;
      } else {
        return bad("dialog needs ok TEXT or cancel");
      }
    } else if (event == "quit") {
      if (!at_end()) return bad("quit takes nothing more");
      e.kind = K::quit;
    } else {
      return bad("unknown event " + event);
    }
    script.emplace(frame, std::move(e));
  }
  return script;
}

namespace {
// The file is closed before the test because buffered text may reach the disk only then, and a
// failure there would otherwise go unseen. A failed open also ends in false.
bool write_text(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  out.close();
  return !out.fail();
}

// Tries the environment variable, then the installed layout, then the built-in fallback. A program
// at /opt/g/bin/game looks in /opt/g/share/flarnwick, and takes it only if rooms.txt is there.
// Where /proc/self/exe cannot be read, the error code is set instead of an exception and the
// fallback is used.
fs::path default_asset_dir(const char* argv0) {
  if (const char* env = std::getenv("FLARNWICK_ASSETS"); env && *env) return env;
  std::error_code error;
  fs::path exe = fs::read_symlink("/proc/self/exe", error);
  if (!error) {
    fs::path installed = exe.parent_path().parent_path() / "share" / "flarnwick";
    if (fs::exists(installed / "rooms.txt")) return installed;
  }
  (void)argv0;
#ifdef FLARNWICK_BUILD_ASSET_DIR
  return FLARNWICK_BUILD_ASSET_DIR;
#else
  return "assets";
#endif
}
}  // namespace

Session::Session() = default;
// The game may log while it is destroyed, and that comes back to log() on this session. Clearing
// the flag first keeps log() from asking the dying game, and resetting the game here, before the
// members go, keeps the log file and options alive until it is done.
Session::~Session() {
  game_whole_ = false;
  game_.reset();
}

// The log file gets lines of every level, and each is flushed so that it survives a crash right
// after. The terminal gets debug lines only when asked for.
void Session::log(LogLevel level, const std::string& line) {
  if (log_file_.is_open()) {
    log_file_ << line << "\n";
    log_file_.flush();
  }
  // The game is asked only while it stands whole: it logs while it is made and taken apart too.
  bool debug_wanted = options_.verbose || (game_whole_ && game_->debug_log_switched_on());
  if (level != LogLevel::debug || debug_wanted) std::cerr << line << "\n";
}

// Returns null with exit_code set when a stage fails; the half-built session is then destroyed by
// its owner. The plain file checks come before the game is made, so a mistyped path fails early.
std::unique_ptr<Session> Session::open(const Options& options, const GameFactory& factory,
                                       int& exit_code) {
  std::unique_ptr<Session> s(new Session());
  s->options_ = options;
  if (!options.log.empty()) {
    // Appending keeps the lines of earlier runs in the same file.
    s->log_file_.open(options.log, std::ios::app);
    if (!s->log_file_) {
      std::cerr << "cannot open log file " << options.log << "\n";
      exit_code = 2;
      return nullptr;
    }
  }

  if (!options.input.empty()) {
    std::ifstream in(options.input);
    std::error_code is_folder_error;
    // Opening a folder as a stream can succeed on some systems and then read nothing, so it is
    // tested for separately.
    if (!in || fs::is_directory(options.input, is_folder_error)) {
      std::cerr << "cannot read input script " << options.input << "\n";
      exit_code = 2;
      return nullptr;
    }
    std::stringstream text;
    text << in.rdbuf();
    std::string error;
    auto parsed = parse_input_script(text.str(), error);
    if (!parsed) {
      std::cerr << options.input.string() << ": " << error << "\n";
      exit_code = 2;
      return nullptr;
    }
    s->script_ = std::move(*parsed);
  }

  // A dump or screenshot into a folder that is not there would be lost at the end of a long run.
  for (const auto* outputs : {&options.dump_state, &options.dump_draws, &options.screenshots}) {
    for (const auto& [frame, path] : *outputs) {
      std::error_code error;
      fs::path folder = path.parent_path();
      // A bare file name has an empty parent path and means the current folder, which needs no
      // check.
      if (!folder.empty() && !fs::is_directory(folder, error)) {
        std::cerr << "cannot write " << path.string() << ": no folder " << folder.string() << "\n";
        exit_code = 2;
        return nullptr;
      }
    }
  }

  GameConfig config;
  config.platform = options.platform;
#ifdef __EMSCRIPTEN__
  config.browser = true;
#endif
  config.seed = options.seed;
  config.seed_given = options.seed_given;
  config.data_dir = options.data_dir;
  config.asset_dir = options.asset_dir.empty() ? default_asset_dir(nullptr) : options.asset_dir;
  // The callback keeps a plain pointer. It stays valid because the session is on the heap, so
  // returning the unique_ptr does not move it, and because the session owns the game that calls
  // back.
  Session* self = s.get();
  config.log = [self](const std::string& line, LogLevel level) { self->log(level, line); };
  config.record_draws = !options.dump_draws.empty();

  std::string error;
  auto rooms = load_rooms(config.asset_dir / factory.rooms_file, error);
  // Failure is told by a non-empty error text; the result itself is not tested.
  if (!error.empty()) {
    std::cerr << error << "\n";
    exit_code = 1;
    return nullptr;
  }

  // Headless, only the pictures that are saved or dumped are drawn: a screenshot or a draw dump at
  // frame F draws F and the frame before it (F alone may be left undrawn by the frame skip, and
  // then the frame before is the picture), and the S key at F saves the picture of F - 1, as the
  // window would. Draw handlers only draw, so the game runs the same whichever frames are drawn.
  bool s_key_scripted = false;
  if (options.headless) {
    s->draw_every_frame_ = false;
    auto draw_up_to = [&](std::int64_t frame) {
      s->drawn_frames_.insert(frame);
      s->drawn_frames_.insert(frame - 1);
    };
    for (const auto& [frame, path] : options.screenshots) draw_up_to(frame);
    for (const auto& [frame, path] : options.dump_draws) {
      // The last frame's draws, when the run stops at a known frame; else every frame's.
      if (frame >= 0) {
        draw_up_to(frame);
      } else if (options.frames >= 0) {
        draw_up_to(options.frames);
        // A scripted quit can end the run before the frame limit, so the frames around each quit
        // are drawn as well as those around the limit.
        for (const auto& [at, event] : s->script_) {
          if (event.kind == InputEvent::Kind::quit) draw_up_to(at);
        }
      } else {
        // With no frame limit the last frame is not known beforehand.
        s->draw_every_frame_ = true;
      }
    }
    for (const auto& [frame, event] : s->script_) {
      if (event.kind == InputEvent::Kind::key && event.key == kKeyS) {
        s_key_scripted = true;
        // For an S key at frame 50 this marks 49, whose picture is saved, and 48 in case 49 is
        // skipped.
        draw_up_to(frame - 1);
      }
    }
  }

  Assets probe(config.asset_dir);
  // A draw dump alone does not ask for a renderer; a window, a screenshot or a scripted S key
  // does.
  bool need_renderer = !options.headless || !options.screenshots.empty() || s_key_scripted;
  auto backend = make_backend(options, probe, need_renderer, error);
  if (!backend) {
    std::cerr << error << "\n";
    exit_code = 1;
    return nullptr;
  }
  try {
    s->game_ = factory.make(config, rooms, std::move(backend), options);
    // Set only once make has returned, since lines logged during construction arrive while game_
    // is still null. Setting it before start() lets the start-up's debug lines follow the game's
    // own switch.
    s->game_whole_ = true;
    s->game_->dialogs().set_interactive(!options.headless);
    s->game_->start();
  } catch (const std::exception& e) {
    std::cerr << "fatal error: " << e.what() << "\n";
    exit_code = 1;
    return nullptr;
  }
  exit_code = 0;
  return s;
}

// Runs one frame and returns false when the run is over: after a failure, when the game has ended,
// or at the frame limit. The order matters: the draw wish and the input must be in place before
// run_frame, and outputs are written after it so that they show the finished frame. An exception
// marks the session failed, and later calls return false at once.
bool Session::step() {
  Game& game = *game_;
  if (failed_ || game.ended() || (options_.frames >= 0 && game.frame() >= options_.frames)) return false;
  try {
    std::int64_t next = game.frame() + 1;
    // Left alone when every frame is to be drawn; otherwise the wish is renewed for each frame,
    // since it differs from one to the next.
    if (!draw_every_frame_) game.set_draw_pass_wanted(drawn_frames_.count(next) != 0);
    auto [begin, end] = script_.equal_range(next);
    for (auto it = begin; it != end; ++it) game.push_input(it->second);
    game.backend().poll(game);
    game.run_frame();
    for (const auto& [frame, path] : options_.screenshots) {
      if (frame == next) write_output(Output::screenshot, path);
    }
    for (const auto& [frame, path] : options_.dump_state) {
      if (frame == next) write_output(Output::state_dump, path);
    }
    for (const auto& [frame, path] : options_.dump_draws) {
      if (frame == next) write_output(Output::draw_dump, path);
    }
  } catch (const std::exception& e) {
    std::cerr << "fatal error: " << e.what() << "\n";
    failed_ = true;
    return false;
  }
  return true;
}

// The room speed is read anew on each call, so a change of speed takes effect at the next wait.
void Session::pace() { game_->backend().pace(game_->room_speed()); }

// A failed write is reported and remembered but does not stop the run; finish() turns it into exit
// code 1.
void Session::write_output(Output output, const fs::path& path) {
  Game& game = *game_;
  bool written = output == Output::screenshot   ? game.save_screenshot(path.string())
                 : output == Output::state_dump ? write_text(path, game.dump_state())
                                                : write_text(path, game.dump_draws());
  if (written) return;
  const char* what = output == Output::screenshot   ? "screenshot"
                     : output == Output::state_dump ? "state dump"
                                                    : "draw dump";
  std::cerr << "cannot write " << what << " " << path.string() << "\n";
  output_failed_ = true;
}

// Writes the dumps that were given without a frame, marked by a negative one. Screenshots need no
// such pass because their frame is required. After a fatal error no end dumps are written.
int Session::finish() {
  if (failed_) return 1;
  for (const auto& [frame, path] : options_.dump_state) {
    if (frame < 0) write_output(Output::state_dump, path);
  }
  for (const auto& [frame, path] : options_.dump_draws) {
    if (frame < 0) write_output(Output::draw_dump, path);
  }
  return output_failed_ ? 1 : 0;
}

#ifdef __EMSCRIPTEN__
// In a web page nothing may block: the page calls back for every frame, and this returns at once.
int run(const Options& options, const GameFactory& factory) {
  struct Page {
    Options options;
    GameFactory factory;
    std::unique_ptr<Session> session;
  };
  // Static because the callbacks below use it after run() has returned; for the same reason it
  // holds copies of the options and the factory.
  static Page page;
  page.options = options;
  page.factory = factory;
  web::mount_storage(options.data_dir);
  web::Loop loop;
  loop.start = [] {
    int code = 0;
    page.session = Session::open(page.options, page.factory, code);
    if (!page.session) {
      web::show_status("Flarnwick cannot start (exit code " + std::to_string(code) + ")");
      return false;
    }
    // May be asked for the state when there is no session, and then answers with empty text.
    web::set_state_source([] { return page.session ? page.session->game().dump_state() : std::string(); });
    return true;
  };
  // This and the callbacks after it use the session unchecked, so they rely on start having
  // returned true.
  loop.step = [] { return page.session->step(); };
  loop.frames_per_second = [] { return page.session->game().room_speed(); };
  loop.finish = [] {
    if (page.session->finish() != 0) web::show_status("Flarnwick stopped after a fault");
  };
  web::run_main_loop(std::move(loop));
  return 0;
}
#else
// Waits only after a step that ran a frame, so the end of the run is not delayed. The exit code
// comes from open() if no session was made, else from finish().
int run(const Options& options, const GameFactory& factory) {
  int exit_code = 0;
  auto session = Session::open(options, factory, exit_code);
  if (!session) return exit_code;
  while (session->step()) session->pace();
  return session->finish();
}
#endif

}  // namespace engine
