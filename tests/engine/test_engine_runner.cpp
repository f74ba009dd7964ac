// The command line, the input script and the state dump.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "engine/runner.hpp"
#include "engine_probe.hpp"
#include "frontend/startup/game_factory.hpp"

namespace {

using Kind = engine::InputEvent::Kind;

// ------------------------------------------------------------------ input script

TEST(EngineInputScript, GoodLinesBecomeEventsAtTheirFrames) {
  std::string error;
  // Twelve lines go in and nine events come out: the two comment lines and the blank one yield
  // nothing. The release line ends in a carriage return as well, which must not become part of its
  // last number.
  auto script = engine::parse_input_script(
      "# a comment\n"
      "\n"
      "   # an indented comment\n"
      "1 press 10 20\n"
      "2 move 11.5 -3\n"
      "3 release 12 22\r\n"
      "4 key S\n"
      "4 key back\n"
      "5 dialog ok Ann Smith\n"
      "6 dialog cancel\n"
      "7 resize 800 600\n"
      "9 quit\n",
      error);
  ASSERT_TRUE(script) << error;
  // Fields that a kind does not use are expected to stay zero or empty, so a value leaking from
  // one event into the next would show. A resize carries its width and height in x and y, and a
  // confirmed dialog keeps everything after "ok" as text, the inner space included.
  struct Expect {
    std::int64_t frame;
    Kind kind;
    double x, y;
    int key;
    std::string text;
  } expected[] = {{1, Kind::press, 10, 20, 0, ""},
                  {2, Kind::move, 11.5, -3, 0, ""},
                  {3, Kind::release, 12, 22, 0, ""},
                  {4, Kind::key, 0, 0, engine::kKeyS, ""},
                  {4, Kind::key, 0, 0, engine::kKeyBack, ""},
                  {5, Kind::dialog_ok, 0, 0, 0, "Ann Smith"},
                  {6, Kind::dialog_cancel, 0, 0, 0, ""},
                  {7, Kind::resize, 800, 600, 0, ""},
                  {9, Kind::quit, 0, 0, 0, ""}};
  // This has to stop the test when it fails: the loop below moves one iterator in step with the
  // expected rows and would run past the end of a shorter script.
  ASSERT_EQ(script->size(), std::size(expected));
  // The events are walked in stored order, so the two at frame 4 must come out as they stood in
  // the text, S before back.
  auto it = script->begin();
  for (const auto& e : expected) {
    EXPECT_EQ(it->first, e.frame);
    EXPECT_EQ(it->second.kind, e.kind) << e.frame;
    EXPECT_EQ(it->second.x, e.x) << e.frame;
    EXPECT_EQ(it->second.y, e.y) << e.frame;
    EXPECT_EQ(it->second.key, e.key) << e.frame;
    EXPECT_EQ(it->second.text, e.text) << e.frame;
    ++it;
  }
}

TEST(EngineInputScript, BadLineIsAnErrorWithItsLineNumber) {
  // The cases cover frames that are zero, negative, fractional or not numbers, unknown verbs, and
  // too few or too many arguments. "1e999" is too large for a double and must be refused, not read
  // as infinity. "resize 10 10" is well formed, yet is refused for its size.
  const char* bad_lines[] = {"0 press 1 2",       "-3 press 1 2",    "x press 1 2",
                             "1.5 press 1 2",     "2 jump",          "2 press 1",
                             "2 press a b",       "2 press 1 2 3",   "2 key",
                             "2 key F13",         "2 key S S",       "2 dialog",
                             "2 dialog maybe",    "2 dialog cancel now", "2 quit now",
                             "2 resize 10 10",    "2",               "2 move 1e999 0"};
  for (const char* bad : bad_lines) {
    std::string error;
    auto script = engine::parse_input_script("# header\n1 press 5 5\n\n" + std::string(bad) + "\n",
                                             error);
    EXPECT_FALSE(script) << bad;
    EXPECT_NE(error.find("line 4"), std::string::npos) << bad << " -> " << error;
  }
}

// ------------------------------------------------------------------ command line

engine::ParsedArgs parse(std::vector<std::string> args) {
  std::vector<const char*> argv = {"flarnwick"};
  for (const auto& a : args) argv.push_back(a.c_str());
  return engine::parse_args(int(argv.size()), argv.data(), "flarnwick", "v0",
                            flarnwick::option_rules());
}

TEST(EngineCommandLine, GoodOptionsAreTakenIn) {
  auto parsed = parse({"--headless", "--frames", "120", "--seed", "42", "--platform", "android",
                       "--data-dir", "/tmp/x", "--window", "800x600", "--input", "in.txt",
                       "--dump-state", "out.json", "--dump-state", "30:early.json", "--log",
                       "log.txt"});
  ASSERT_TRUE(parsed.options);
  const auto& o = *parsed.options;
  EXPECT_TRUE(o.headless);
  EXPECT_EQ(o.frames, 120);
  EXPECT_EQ(o.seed, 42);
  EXPECT_EQ(o.platform, engine::Platform::android);
  EXPECT_EQ(o.data_dir, "/tmp/x");
  EXPECT_EQ(o.window_width, 800);
  EXPECT_EQ(o.window_height, 600);
  EXPECT_EQ(o.input, "in.txt");
  EXPECT_EQ(o.log, "log.txt");
  // The option may be repeated and the order is kept. A plain path is stored with frame -1, while
  // "30:early.json" is split at the colon into frame 30 and the path.
  ASSERT_EQ(o.dump_state.size(), 2u);
  EXPECT_EQ(o.dump_state[0].first, -1);
  EXPECT_EQ(o.dump_state[1].first, 30);
  EXPECT_EQ(o.dump_state[1].second, "early.json");
  EXPECT_FALSE(o.data_dir.empty());
}

// A seed of 0 cannot be told from an unset one by its value, so seed_given carries the difference
// and has to be set even for zero.
TEST(EngineCommandLine, SeedZeroIsASeedNotTheClock) {
  auto given = parse({"--seed", "0"});
  ASSERT_TRUE(given.options);
  EXPECT_TRUE(given.options->seed_given);
  auto absent = parse({});
  ASSERT_TRUE(absent.options);
  EXPECT_FALSE(absent.options->seed_given);
  EXPECT_FALSE(absent.options->data_dir.empty());  // the default storage folder
}

// Both flags end the run without an error: no options come back, and the exit code tells this case
// apart from a bad command line, which gives 2.
TEST(EngineCommandLine, HelpAndVersionExitZero) {
  for (const char* flag : {"--help", "--version"}) {
    auto parsed = parse({flag});
    EXPECT_FALSE(parsed.options) << flag;
    EXPECT_EQ(parsed.exit_code, 0) << flag;
  }
}

TEST(EngineCommandLine, BadFlagOrValueExitsTwo) {
  const std::vector<std::vector<std::string>> bad = {
      {"--nonsense"},          {"--frames"},           {"--frames", "ten"},
      {"--frames", "-1"},      {"--seed", "1.5"},      {"--seed"},
      {"--platform", "amiga"}, {"--window", "800"},    {"--window", "800x"},
      {"--window", "10x10"},   {"--window", "axb"},    {"--data-dir"},
      {"--input"},             {"--dump-state"},       {"--dump-state", "7:"},
      {"--log"},               {"headless"},           {"--frames", "99999999999999999999"}};
  for (const auto& args : bad) {
    auto parsed = parse(args);
    EXPECT_FALSE(parsed.options) << args[0];
    EXPECT_EQ(parsed.exit_code, 2) << args[0];
  }
  // Leaderboard addresses the client refuses: none may fall back to the default board unnoticed.
  for (const char* address : {"127.0.0.1:99999", "127.0.0.1:0", "host:abc", "host:", "a b", ""}) {
    auto parsed = parse({"--online-host", address});
    EXPECT_FALSE(parsed.options) << address;
    EXPECT_EQ(parsed.exit_code, 2) << address;
  }
  auto good = parse({"--online-host", "scores.example.net:4000"});
  ASSERT_TRUE(good.options);
  EXPECT_EQ(good.options->online_host, "scores.example.net:4000");
}

// Paths that cannot be used, run through the game binary: each is reported with its name, on the
// terminal whatever --log says, and the run does not exit 0.
TEST(EngineCommandLine, PathThatCannotBeUsedIsReportedAndTheRunFails) {
  namespace fs = std::filesystem;
  fs::path work = engine_probe::fresh_folder("paths");
  fs::create_directories(work / "a_folder");
  const std::string missing = (work / "no" / "such" / "x.json").string();
  const std::string folder = (work / "a_folder").string();
  struct Case {
    std::vector<std::string> args;
    std::string reported;  // the path named on the terminal
    int exit_code;
  } cases[] = {
      {{"--input", folder}, folder, 2},
      {{"--input", missing}, missing, 2},
      {{"--dump-state", missing}, missing, 2},
      {{"--dump-state", "5:" + missing}, missing, 2},
      {{"--dump-draws", missing}, missing, 2},
      {{"--screenshot-at", "5:" + missing}, missing, 2},
      // The folder is there, the file cannot be made: found only when it is written.
      {{"--dump-state", folder}, folder, 1},
      {{"--dump-state", "5:" + folder}, folder, 1},
      {{"--dump-draws", "5:" + folder}, folder, 1},
  };
  for (const auto& c : cases) {
    std::string command = std::string("'") + FLARNWICK_BINARY +
                          "' --headless --frames 10 --data-dir '" + (work / "data").string() +
                          "' --log '" + (work / "log.txt").string() + "'";
    for (const auto& a : c.args) command += " '" + a + "'";
    command += " 2>'" + (work / "stderr.txt").string() + "'";
    SCOPED_TRACE(command);
    int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), c.exit_code);
    std::ifstream in(work / "stderr.txt");
    std::stringstream said;
    said << in.rdbuf();
    EXPECT_NE(said.str().find(c.reported), std::string::npos) << said.str();
  }
  fs::remove_all(work);
}

// A headless run draws only the pictures it keeps: a screenshot or draw dump at frame F draws F
// and F - 1, and the S key at F saves the picture of F - 1, as a window would.
TEST(EngineSession, HeadlessRunDrawsOnlyThePicturesItKeeps) {
  namespace fs = std::filesystem;
  fs::path work = engine_probe::fresh_folder("drawn");
  fs::create_directories(work);
  std::ofstream(work / "input.txt") << "12 key S\n";
  engine::Options options;
  options.headless = true;
  options.frames = 40;
  options.seed = 3;
  options.seed_given = true;
  options.data_dir = work / "data";
  options.asset_dir = FLARNWICK_ASSET_DIR;
  options.input = work / "input.txt";
  options.log = work / "log.txt";
  options.screenshots = {{20, work / "shot.png"}};
  options.dump_draws = {{30, work / "draws.json"}};
  int exit_code = -1;
  auto session = engine::Session::open(options, flarnwick::game_factory(), exit_code);
  ASSERT_TRUE(session);
  std::vector<std::int64_t> drawn;
  while (session->step()) {
    if (session->game().draw_pass_wanted()) drawn.push_back(session->game().frame());
  }
  EXPECT_EQ(session->finish(), 0);
  EXPECT_EQ(drawn, (std::vector<std::int64_t>{10, 11, 19, 20, 29, 30}));
  EXPECT_TRUE(fs::exists(work / "shot.png"));
  EXPECT_TRUE(fs::exists(work / "draws.json"));
  // The S key's screenshot, saved by the game in its storage folder.
  ASSERT_TRUE(fs::is_directory(options.data_dir / "screenshots"));
  EXPECT_FALSE(fs::is_empty(options.data_dir / "screenshots"));
  session.reset();
  fs::remove_all(work);
}

// ------------------------------------------------------------------ state dump

// A small JSON reader: enough to say whether a text is valid JSON and to look into it.
struct Json {
  // Null is the starting type, so a Json that was never filled in already reads as a JSON null.
  // Booleans record just their type, not whether they were true or false.
  enum class Type { null, boolean, number, string, array, object } type = Type::null;
  double number = 0;
  std::string text;
  std::vector<Json> items;
  std::map<std::string, Json> fields;
  // A missing key gives a shared null value instead of throwing or inserting, so chains such as
  // j["window"]["w"] work on a const Json at any depth. The missing value reads as number 0 and
  // empty text; where presence itself matters, look in fields.
  const Json& operator[](const std::string& k) const {
    static const Json none;
    auto it = fields.find(k);
    return it == fields.end() ? none : it->second;
  }
};

// A recursive descent parser over one string. The methods share p_ and move it past what they
// accept; after a failure it stays wherever parsing stopped, so a reader serves for one read.
class JsonReader {
 public:
  // The text is held by reference and must outlive the reader, so pass a named string, not a
  // temporary.
  explicit JsonReader(const std::string& s) : s_(s) {}
  // One value must fill the whole text apart from surrounding space: "{} x" parses its object and
  // then fails because p_ has not reached the end.
  bool read(Json& out) {
    if (!value(out)) return false;
    space();
    return p_ == s_.size();
  }

 private:
  void space() {
    while (p_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[p_]))) ++p_;
  }
  // On a mismatch p_ stays put, which lets the caller try one word after another at the same
  // place.
  bool literal(const char* word) {
    std::string w(word);
    if (s_.compare(p_, w.size(), w) != 0) return false;
    p_ += w.size();
    return true;
  }
  // Expects p_ at the opening quote and leaves it after the closing one. Characters are appended
  // to out without clearing it, so callers hand in an empty string.
  bool string(std::string& out) {
    if (p_ >= s_.size() || s_[p_] != '"') return false;
    ++p_;
    while (p_ < s_.size() && s_[p_] != '"') {
      char c = s_[p_++];
      // JSON demands that control characters be escaped. The cast matters where char is signed:
      // the UTF-8 byte 0xC3 would otherwise be -61 and be taken for a control character.
      if (static_cast<unsigned char>(c) < 0x20) return false;
      if (c == '\\') {
        if (p_ >= s_.size()) return false;
        char e = s_[p_++];
        if (e == 'u') {
          if (p_ + 4 > s_.size()) return false;
          for (int k = 0; k < 4; ++k) {
            if (!std::isxdigit(static_cast<unsigned char>(s_[p_++]))) return false;
          }
          // The four digits are checked but not decoded; a question mark stands in for the
          // character, so texts with such escapes cannot be compared in full.
          out += '?';
        } else if (std::string("\"\\/bfnrt").find(e) != std::string::npos) {
          out += e == 'n' ? '\n' : e == 't' ? '\t' : e;
        } else {
          return false;
        }
      } else {
        out += c;
      }
    }
    // The loop also ends when the input runs out, which means the closing quote is missing.
    if (p_ >= s_.size()) return false;
    ++p_;
    return true;
  }
  // Picks the kind of value from its first character and calls itself for members and elements. It
  // adds to out without resetting it, so out must be a fresh Json.
  bool value(Json& out) {
    space();
    if (p_ >= s_.size()) return false;
    char c = s_[p_];
    if (c == '{') {
      out.type = Json::Type::object;
      ++p_;
      space();
      // The empty object is dealt with before the loop, since the loop insists on a key. That also
      // makes a trailing comma an error: after the comma in {"a":1,} the next round finds a brace
      // where a key must start.
      if (p_ < s_.size() && s_[p_] == '}') return ++p_, true;
      while (true) {
        space();
        std::string key;
        if (!string(key)) return false;
        space();
        if (p_ >= s_.size() || s_[p_++] != ':') return false;
        // The count has to come first because fields[key] inserts the key. A repeated key makes
        // the text invalid here, so a dump that writes one field twice fails the test.
        if (out.fields.count(key) || !value(out.fields[key])) return false;
        space();
        if (p_ < s_.size() && s_[p_] == ',') {
          ++p_;
          continue;
        }
        return p_ < s_.size() && s_[p_++] == '}';
      }
    }
    if (c == '[') {
      out.type = Json::Type::array;
      ++p_;
      space();
      if (p_ < s_.size() && s_[p_] == ']') return ++p_, true;
      while (true) {
        // The element is added first and parsed in place. The reference stays good because the
        // nested call fills that element and does not touch this vector.
        out.items.emplace_back();
        if (!value(out.items.back())) return false;
        space();
        if (p_ < s_.size() && s_[p_] == ',') {
          ++p_;
          continue;
        }
        return p_ < s_.size() && s_[p_++] == ']';
      }
    }
    if (c == '"') {
      out.type = Json::Type::string;
      return string(out.text);
    }
    if (literal("true") || literal("false")) return out.type = Json::Type::boolean, true;
    // The type needs no setting, as null is what a fresh Json starts with.
    if (literal("null")) return true;
    std::size_t start = p_;
    if (s_[p_] == '-') ++p_;
    if (p_ >= s_.size() || !std::isdigit(static_cast<unsigned char>(s_[p_]))) return false;
    // A zero may not be followed by another digit: "01" fails, while "0" and "0.5" pass.
    if (s_[p_] == '0' && p_ + 1 < s_.size() && std::isdigit(static_cast<unsigned char>(s_[p_ + 1]))) {
      return false;
    }
    // Takes the whole run of number characters so that p_ ends behind the number; for "-2.5e3"
    // that is six characters, which stod turns into -2500.
    while (p_ < s_.size() && (std::isdigit(static_cast<unsigned char>(s_[p_])) ||
                              std::string(".eE+-").find(s_[p_]) != std::string::npos)) {
      ++p_;
    }
    out.type = Json::Type::number;
    out.number = std::stod(s_.substr(start, p_ - start));
    return true;
  }
  const std::string& s_;
  std::size_t p_ = 0;
};

class TestProbe_Dumped_obj : public engine::Instance {
  ENGINE_CLASS(TestProbe_Dumped_obj, engine::Instance)
  static constexpr const char* class_sprite = engine_probe::kCentreSprite;
  void dump_fields(engine::StateWriter& out) const override {
    out.field("lives", 3);
    // One label gathers the hard cases for the writer: a newline, a backslash, quotes, a control
    // byte, a byte that is not valid UTF-8, and a proper two-byte character.
    out.field("label", "line\nbreak \\ \"q\" \x01 \xFF J\xC3\xBCrgen");
    // 0.1 has no exact binary form. The test compares the value read back for equality, so the
    // writer must print enough digits to restore the same double.
    out.field("ratio", 0.1);
  }
};
ENGINE_REGISTER(TestProbe_Dumped_obj);

// Created in the first room and persistent, so it has to survive the change of room and appear in
// the dump of the second.
class TestProbe_DumpedKeeper_obj : public engine::Instance {
  ENGINE_CLASS(TestProbe_DumpedKeeper_obj, engine::Instance)
  static constexpr bool class_persistent = true;
};
ENGINE_REGISTER(TestProbe_DumpedKeeper_obj);

TEST(EngineStateDump, IsValidJsonWithEveryPart) {
  engine::RoomDef r = engine_probe::room("TestProbe_dump_room", false,
                                         {{"TestProbe_Dumped_obj", 12.5, 40}});
  r.view = engine::View{100, 50, 512, 384};
  engine_probe::ProbeWorld w({engine_probe::room("TestProbe_start_room", false,
                                                 {{"TestProbe_DumpedKeeper_obj", 0, 0}}),
                              r});
  w->goto_next_room();
  w.frames(3);
  std::string text = w->dump_state();
  Json j;
  // Everything below looks inside j, so an invalid text ends the test here and is printed whole.
  ASSERT_TRUE(JsonReader(text).read(j)) << text;
  ASSERT_EQ(j.type, Json::Type::object);
  for (const char* key : {"frame", "room", "window", "gui", "view", "port", "globals", "instances"}) {
    EXPECT_TRUE(j.fields.count(key)) << key;
  }
  EXPECT_EQ(j["frame"].number, 3);
  EXPECT_EQ(j["room"].text, "TestProbe_dump_room");
  EXPECT_EQ(j["window"]["w"].number, 1024);
  EXPECT_EQ(j["window"]["h"].number, 768);
  EXPECT_EQ(j["gui"]["w"].number, 1024);
  EXPECT_EQ(j["view"]["x"].number, 100);
  EXPECT_EQ(j["view"]["w"].number, 512);
  EXPECT_EQ(j["port"]["w"].number, 1024);  // 512x384 scaled twice fills 1024x768
  EXPECT_EQ(j["port"]["h"].number, 768);
  EXPECT_EQ(j["globals"]["probe_score"].number, 42);
  EXPECT_EQ(j["globals"]["probe_name"].text, "Ann \"A\"");
  const auto& list = j["instances"];
  ASSERT_EQ(list.type, Json::Type::array);
  ASSERT_EQ(list.items.size(), 2u);  // the persistent one and the room's
  EXPECT_EQ(list.items[0]["class"].text, "TestProbe_DumpedKeeper_obj");
  const Json& d = list.items[1];
  EXPECT_EQ(d["class"].text, "TestProbe_Dumped_obj");
  EXPECT_EQ(d["x"].number, 12.5);
  EXPECT_EQ(d["y"].number, 40);
  EXPECT_EQ(d["sprite"].text, engine_probe::kCentreSprite);
  EXPECT_EQ(d["image_index"].number, 2);
  EXPECT_TRUE(d.fields.count("depth"));
  EXPECT_EQ(d["lives"].number, 3);
  EXPECT_EQ(d["ratio"].number, 0.1);
  // Ten characters end just before the space that precedes the backslash, so the comparison stops
  // short of the control byte, whose escape the reader does not decode.
  EXPECT_EQ(d["label"].text.substr(0, 10), "line\nbreak");
  // JSON is UTF-8: a stray byte is replaced, well-formed characters are kept.
  EXPECT_EQ(text.find('\xFF'), std::string::npos);
  // The raw text is searched, not the parsed label, because the point is that the writer passes
  // the two bytes through instead of escaping them.
  EXPECT_NE(text.find("J\xC3\xBCrgen"), std::string::npos);
}

TEST(EngineStateDump, GameSeededWithZeroIsSeededWithZero) {
  // Builds games that differ in seed_given alone, both with a seed of 0 in the config. There are
  // no rooms, and the data folder is removed before the game is returned, so the result is good
  // for reading its random state and little more.
  auto make = [](bool given) {
    engine::GameConfig config;
    config.seed = 0;
    config.seed_given = given;
    config.data_dir = engine_probe::fresh_folder("seed");
    auto audio = std::make_unique<engine::SilentAudio>([](const std::string&) { return 0.0; });
    auto backend = std::make_unique<engine::HeadlessBackend>(640, 480, nullptr, std::move(audio));
    auto g = std::make_unique<engine::Game>(config, std::vector<engine::RoomDef>{}, std::move(backend));
    std::filesystem::remove_all(config.data_dir);
    return g;
  };
  EXPECT_EQ(make(true)->random().seed(), 0);
  // Without the flag the 0 in the config counts as unset, and the game must find another seed.
  EXPECT_NE(make(false)->random().seed(), 0);
}

}  // namespace
