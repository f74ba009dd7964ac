// The storage folder and its INI files: round trips, damaged files, unwritable folders.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cfloat>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>

#include "engine/storage.hpp"
#include "engine_probe.hpp"

namespace fs = std::filesystem;

namespace {

// Binary mode keeps line endings as they are on disk, so contents compare byte for byte. A file
// that cannot be opened reads as empty text.
std::string read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Replaces the whole file but makes no folders, so a test that writes before it has built a
// Storage creates the folder first.
void write_all(const fs::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary);
  out << text;
}

// Gives the tests a folder of their own and collects the storage's log lines, so that they can
// check both what reached the disk and what was reported.
class EngineStorage : public ::testing::Test {
 protected:
  void SetUp() override { dir = engine_probe::fresh_folder("ini"); }
  void TearDown() override {
    // The error code overload keeps a failed cleanup from throwing out of TearDown.
    std::error_code error;
    fs::remove_all(dir, error);
  }
  // Storages made here share the folder and the log. The callback captures the fixture, so a
  // Storage must not outlive the test.
  engine::Storage storage() {
    return engine::Storage(dir, [this](const std::string& line) { log.push_back(line); });
  }
  bool logged(const std::string& part) const {
    for (const auto& l : log) {
      if (l.find(part) != std::string::npos) return true;
    }
    return false;
  }
  fs::path dir;
  std::vector<std::string> log;
};

TEST_F(EngineStorage, EveryNumberWrittenReadsBackEqual) {
  // The values sit where number formatting tends to lose digits: fractions without an exact binary
  // form, whole numbers around the change to another notation, and both ends of the double range.
  // The literal 9007199254740993.0 is already rounded to an even neighbour when compiled, so
  // doubles are compared here, not decimal text.
  const double numbers[] = {0,
                            1,
                            -1,
                            0.1,
                            1.0 / 3,
                            -2.5e-7,
                            123456,
                            999999999999999,     // largest whole numbers written plainly
                            1e15,
                            9007199254740993.0,  // beyond 2^53
                            123456789012345678.0,
                            -4.25e18,
                            1e300,
                            DBL_MAX,
                            DBL_MIN,
                            std::numeric_limits<double>::denorm_min()};
  auto s = storage();
  {
    // The block ends this IniFile before the next one is opened, so the values below must come
    // from the file and not from memory.
    engine::IniFile ini(s, "settings.ini");
    for (std::size_t k = 0; k < std::size(numbers); ++k) {
      ini.write_real("numbers", "n" + std::to_string(k), numbers[k]);
    }
    EXPECT_TRUE(ini.close());
  }
  engine::IniFile back(s, "settings.ini");
  for (std::size_t k = 0; k < std::size(numbers); ++k) {
    // The default -123 is not among the numbers, so a key that was lost or cannot be read does not
    // pass by chance.
    EXPECT_EQ(back.read_real("numbers", "n" + std::to_string(k), -123), numbers[k]) << k;
  }
  EXPECT_EQ(back.read_real("numbers", "absent", 17.5), 17.5);
  EXPECT_EQ(back.read_real("no_section", "n0", -3), -3);
}

TEST_F(EngineStorage, EveryTextWrittenReadsBackEqual) {
  // Most of these would be misread if written bare: outer spaces could be trimmed, quotes
  // stripped, and a leading bracket, semicolon or hash taken for INI syntax. "123456Ann" must stay
  // text although it starts like a number.
  const std::string texts[] = {"",
                               "Ann",
                               "123456Ann",
                               "  padded  ",
                               "say \"hi\"",
                               "\"quoted\"",
                               "\"",
                               "a=b=c",
                               "[looks like a section]",
                               "; looks like a comment",
                               "# hash",
                               "J\xC3\xBCrgen \xF0\x9F\x90\xA6",
                               "tab\there"};
  auto s = storage();
  {
    engine::IniFile ini(s, "settings.ini");
    for (std::size_t k = 0; k < std::size(texts); ++k) {
      ini.write_string("texts", "t" + std::to_string(k), texts[k]);
    }
    ini.write_string("texts", "t0", "replaced");
    ini.write_string("texts", "t0", texts[0]);  // a write replaces the key
    EXPECT_TRUE(ini.close());
  }
  engine::IniFile back(s, "settings.ini");
  for (std::size_t k = 0; k < std::size(texts); ++k) {
    EXPECT_EQ(back.read_string("texts", "t" + std::to_string(k), "absent"), texts[k]) << k;
  }
  EXPECT_EQ(back.read_string("texts", "missing", "fallback"), "fallback");
  // Replacing a key leaves one line for it.
  std::string file = read_all(dir / "settings.ini");
  // If a replaced value had been added as a second line, the first and last hit would differ. The
  // key t10 does not disturb the search, because "t0=" is not part of "t10=".
  EXPECT_EQ(file.find("t0="), file.rfind("t0="));
}

TEST_F(EngineStorage, NumbersAndTextsShareKeysAndSectionsAreSeparate) {
  auto s = storage();
  engine::IniFile ini(s, "settings.ini");
  ini.write_real("a", "k", 5);
  ini.write_string("b", "k", "five");
  EXPECT_EQ(ini.read_real("a", "k", 0), 5);
  // A whole number reads back as text without decimals, whichever call wrote it.
  EXPECT_EQ(ini.read_string("a", "k", ""), "5");
  EXPECT_EQ(ini.read_string("b", "k", ""), "five");
  EXPECT_EQ(ini.read_real("b", "k", -1), -1);  // a text where a number belongs reads the default
  ini.write_real("a", "k", 6.5);
  EXPECT_EQ(ini.read_real("a", "k", 0), 6.5);
}

TEST_F(EngineStorage, DamagedFileKeepsJunkLinesAndOtherKeysAndBadNumbersReadTheDefault) {
  fs::create_directories(dir);
  // Each odd line tests one rule. "[broken" does not open a section, so player_name after it still
  // belongs to scores. "1.5.2" is rejected as a whole and not read as 1.5. A quoted "120" still
  // counts as a number, and the last two lines must lose their carriage returns.
  write_all(dir / "settings.ini",
            "[scores]\n"
            "high_score=lots\n"
            "this line means nothing\n"
            "last_score=\"120\"\n"
            "%%%% \xFF\xFE\n"
            "[broken\n"
            "player_name=\"123456Ann\"\n"
            "=no key\n"
            "frame_skip=1.5.2\n"
            "[other]\r\n"
            "music=1\r\n");
  auto s = storage();
  {
    engine::IniFile ini(s, "settings.ini");
    EXPECT_EQ(ini.read_real("scores", "high_score", 7), 7);
    EXPECT_EQ(ini.read_real("scores", "last_score", 0), 120);
    EXPECT_EQ(ini.read_string("scores", "player_name", ""), "123456Ann");
    EXPECT_EQ(ini.read_real("scores", "frame_skip", 0), 0);
    EXPECT_EQ(ini.read_real("other", "music", 0), 1);
    // Changing one key makes the file be written again, which is when lines the reader could not
    // use might get lost.
    ini.write_real("scores", "high_score", 500);
    EXPECT_TRUE(ini.close());
  }
  // Falling back to the default is not silent: the log names the key whose value was no number.
  EXPECT_TRUE(logged("high_score"));
  std::string file = read_all(dir / "settings.ini");
  for (const char* kept : {"this line means nothing", "%%%% \xFF\xFE", "[broken", "=no key",
                           "frame_skip=1.5.2", "[other]"}) {
    EXPECT_NE(file.find(kept), std::string::npos) << kept;
  }
  engine::IniFile back(s, "settings.ini");
  EXPECT_EQ(back.read_real("scores", "high_score", 0), 500);
  EXPECT_EQ(back.read_real("scores", "last_score", 0), 120);
  EXPECT_EQ(back.read_string("scores", "player_name", ""), "123456Ann");
  EXPECT_EQ(back.read_real("other", "music", 0), 1);
}

TEST_F(EngineStorage, WriteCreatesFileAndSectionAndCloseWithoutWritesLeavesTheFile) {
  auto s = storage();
  EXPECT_FALSE(s.file_exists("settings.ini"));
  {
    engine::IniFile ini(s, "settings.ini");
    EXPECT_EQ(ini.read_real("x", "y", 3), 3);
    EXPECT_TRUE(ini.close());
  }
  // Reading with a default does not store that default, so the close had nothing to save and still
  // reported success.
  EXPECT_FALSE(s.file_exists("settings.ini"));  // nothing was written
  {
    engine::IniFile ini(s, "settings.ini");
    ini.write_real("first", "a", 1);
    ini.write_real("second", "b", 2);
    // Goes back to a section that is no longer the last one; the key must join it there and not
    // land in "second".
    ini.write_real("first", "c", 3);
    EXPECT_TRUE(ini.close());
  }
  EXPECT_TRUE(s.file_exists("settings.ini"));
  engine::IniFile back(s, "settings.ini");
  EXPECT_EQ(back.read_real("first", "c", 0), 3);
  EXPECT_EQ(back.read_real("second", "b", 0), 2);
  // A good close leaves no temporary file behind.
  EXPECT_FALSE(fs::exists(dir / "settings.ini.tmp"));
}

TEST_F(EngineStorage, FileExistsAndDeleteStayInsideTheFolder) {
  auto s = storage();
  write_all(dir / "settings.ini", "[a]\nb=1\n");
  EXPECT_TRUE(s.file_exists("settings.ini"));
  s.file_delete("settings.ini");
  EXPECT_FALSE(s.file_exists("settings.ini"));
  s.file_delete("settings.ini");  // deleting what is not there does nothing
  // A real file next to the folder gives the first bad name something to hit, so the refusal must
  // come from the name and not from a missing file.
  write_all(dir.parent_path() / "outside.ini", "x");
  for (const char* bad : {"../outside.ini", "/etc/passwd", "a/b.ini", "..", ""}) {
    EXPECT_FALSE(s.file_exists(bad)) << bad;
    s.file_delete(bad);
  }
  EXPECT_TRUE(fs::exists(dir.parent_path() / "outside.ini"));
  // This file lies outside the folder that TearDown removes, so the test has to clean it up
  // itself.
  fs::remove(dir.parent_path() / "outside.ini");
}

TEST_F(EngineStorage, UnwritableFileKeepsValuesInMemoryAndTheOldFileIntact) {
  auto s = storage();
  const std::string old = "[scores]\nhigh_score=\"40\"\n";
  write_all(dir / "settings.ini", old);
  fs::create_directory(dir / "settings.ini.tmp");  // the temporary file cannot be made
  engine::IniFile ini(s, "settings.ini");
  ini.write_real("scores", "high_score", 90);
  EXPECT_FALSE(ini.close());
  EXPECT_TRUE(logged("cannot write"));
  EXPECT_EQ(ini.read_real("scores", "high_score", 0), 90);
  EXPECT_EQ(read_all(dir / "settings.ini"), old);
  engine::IniFile again(s, "settings.ini");  // a second writer fails too, and is not said again
  again.write_real("scores", "last_score", 12);
  EXPECT_FALSE(again.close());
  EXPECT_EQ(std::count_if(log.begin(), log.end(),
                          [](const std::string& l) { return l.find("cannot write") != l.npos; }),
            1);
  // Once the folder can be written again, the next close writes what is held.
  fs::remove(dir / "settings.ini.tmp");
  EXPECT_TRUE(ini.close());
  EXPECT_EQ(engine::IniFile(s, "settings.ini").read_real("scores", "high_score", 0), 90);
}

// Runs `body` as a user that file permissions bind. Root reads any file whatever its permissions,
// so as root the body runs in a child process that has become the unprivileged user 65534 and owns
// the folder; the child's exit status carries the body's answer.
bool as_unprivileged_user(const fs::path& folder, const std::function<bool()>& body) {
  if (::geteuid() != 0) return body();
  pid_t child = ::fork();
  if (child == 0) {
    constexpr uid_t kNobody = 65534;
    bool dropped = ::chown(folder.c_str(), kNobody, kNobody) == 0 && ::setgid(kNobody) == 0 &&
                   ::setuid(kNobody) == 0;
    ::_exit(dropped && body() ? 0 : 1);
  }
  int status = 0;
  return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

TEST_F(EngineStorage, FileThatExistsButCannotBeReadIsNeverWrittenOverAndSaidOnce) {
  const std::string old = "[gamedata]\nplayer_name=\"123456Ann\"\nhigh_score=\"4321\"\n";
  struct Case {
    const char* name;
    std::function<void()> make_unreadable;
    std::function<bool()> left_as_it_was;
  } cases[] = {
      {"no read permission",
       [&] {
         write_all(dir / "settings.ini", old);
         fs::permissions(dir / "settings.ini", fs::perms::owner_write);
       },
       [&] {
         fs::permissions(dir / "settings.ini", fs::perms::owner_read | fs::perms::owner_write);
         return read_all(dir / "settings.ini") == old;
       }},
      // Reading a folder fails as a read error does.
      {"read error", [&] { fs::create_directories(dir / "settings.ini" / "inside"); },
       [&] { return fs::is_directory(dir / "settings.ini" / "inside"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    c.make_unreadable();
    bool refused_and_said_once = as_unprivileged_user(dir, [&] {
      log.clear();
      auto s = storage();
      bool refused = true;
      for (double score : {10.0, 20.0}) {  // two openings, as a run end and a toggle would make
        engine::IniFile ini(s, "settings.ini");
        ini.write_real("gamedata", "last_score", score);
        refused = !ini.close() && ini.read_real("gamedata", "last_score", 0) == score && refused;
      }
      int said = 0;
      for (const auto& line : log) said += line.find("cannot read") != std::string::npos;
      return refused && said == 1;
    });
    EXPECT_TRUE(refused_and_said_once);
    EXPECT_TRUE(c.left_as_it_was());
  }
}

TEST_F(EngineStorage, FolderThatCannotBeMadeStillLetsTheGameRunOn) {
  fs::create_directories(dir);
  write_all(dir / "plain_file", "not a folder");
  // The data folder would lie beneath a plain file, so no system can create it. The world must
  // start all the same, log the trouble and keep running its frames.
  engine_probe::ProbeWorld w({engine_probe::room("TestProbe_room")}, dir / "plain_file" / "data");
  EXPECT_TRUE(w.logged_containing("storage: cannot create"));
  engine::IniFile ini(w->storage(), "settings.ini");
  ini.write_string("player", "name", "Ann");
  EXPECT_FALSE(ini.close());
  EXPECT_EQ(ini.read_string("player", "name", ""), "Ann");
  EXPECT_FALSE(w->storage().file_exists("settings.ini"));
  w.frames(3);
  EXPECT_EQ(w->frame(), 3);
  EXPECT_EQ(read_all(dir / "plain_file"), "not a folder");
}

}  // namespace
