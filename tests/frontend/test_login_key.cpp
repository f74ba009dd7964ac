// The player's login key: made once, kept in settings.ini beside the name through every writer of
// that file, sent with every login, never logged, and deleted with the file by the reset.
#include <gtest/gtest.h>

#include "../online/scripted_service.hpp"
#include "../startup/startup_support.hpp"
#include "engine/storage.hpp"
#include "frontend/controls/options.hpp"
#include "frontend/online/login_callback.hpp"
#include "frontend/online/login_key.hpp"
#include "frontend/online/network_host.hpp"
#include "frontend/online/online_obj.hpp"
#include "game/run/run.hpp"
#include "protocol/scores_protocol.hpp"

using namespace flarnwick;
using startup_testing::data_folder;
using startup_testing::file_text;
using testing_support::TestGame;
using testing_support::TestGameOptions;

namespace {
// Has the 32 characters that a made key has, so it can stand in a settings file as one already
// stored.
const std::string kKey = "Kq3_9-zzAbCdEfGhIjKlMnOpQrStUvWx";

// The settings file as the game's storage reads it.
engine::IniFile settings(TestGame& game) {
  return engine::IniFile(game->storage(), "settings.ini");
}

std::string stored_key(TestGame& game) {
  // Reads the file from disk and not through the game's storage, so a key found here has really
  // been written. A missing file section or key gives an empty string.
  return engine::IniFile::from_text(file_text(game.data_dir() / "settings.ini"))
      .read_string("gamedata", "login_key", "");
}

// A game with the networked online layer, on a data folder, connected to a scripted service.
struct KeyedGame {
  explicit KeyedGame(const std::filesystem::path& data) : game(options(data)) {
    // The network layer is installed before Online_obj is created and before anything is asked of
    // online(), so the calls below go to the scripted service.
    use_network_online(*game, service.address());
    game->create<Online_obj>(0, 0);
    game.global().player_name = "123456Ann";
    game->online().setup_and_connect(1, 1, -1, -1);
    // The result is kept in ok for the tests to assert, because a fatal gtest assertion cannot be
    // used in a constructor.
    ok = service.welcome(frame, [this] { return game->online().connected(); });
  }
  static TestGameOptions options(const std::filesystem::path& data) {
    TestGameOptions o;
    o.data_dir = data;
    return o;
  }
  // Starts a login; the tokens of the LOGIN line the service got.
  std::vector<std::string> login() {
    // The name is set before the login starts, as login_guest itself takes no name.
    game->online().set_login_name(game.global().player_name);
    Flarnwick& fw = *game;
    // The answer arrives in a later frame, after this function has returned. The capture stays
    // valid because it refers to the game object itself and not to the local name fw.
    game->online().login_guest([&fw](int result) { Online_login_callback_scr(fw, result); });
    std::string line = service.next_line(frame, "LOGIN ");
    std::vector<std::string> tokens;
    // A line that cannot be split leaves tokens empty, so callers check the size before they
    // index.
    if (auto t = services::proto::split(line)) tokens.assign(t->begin(), t->end());
    return tokens;
  }
  bool key_logged(const std::string& key) const {
    for (const auto& line : game.log)
      if (line.find(key) != std::string::npos) return true;
    return false;
  }

  // The order of these members matters. The service is built first, as the constructor needs its
  // address, and destroyed last, so the game never outlives the service it is connected to.
  scripted::Service service;
  TestGame game;
  // Captures this, so a KeyedGame must stay where it was built; a copy would run frames on the
  // first object's game.
  scripted::Pump frame = [this] { game.frames(1); };
  bool ok = false;
};
}  // namespace

TEST(LoginKey, IsMadeAtTheFirstLoginStoredBesideTheNameAndSentWithEveryLogin) {
  // The file starts with a name and a score but no key, so the test can see both that a key is
  // added and that the other values survive the rewrite.
  auto data = data_folder("[gamedata]\nplayer_name=\"123456Ann\"\nhigh_score=40\n");
  KeyedGame first(data);
  ASSERT_TRUE(first.ok);
  auto tokens = first.login();
  // The three tokens are the command, the name and the key.
  ASSERT_EQ(tokens.size(), 3u);
  EXPECT_EQ(tokens[1], "123456Ann");
  const std::string key = tokens[2];
  EXPECT_EQ(key.size(), 32u);
  EXPECT_TRUE(services::proto::is_login_key(key)) << key;
  EXPECT_EQ(stored_key(first.game), key);
  auto stored = engine::IniFile::from_text(file_text(data / "settings.ini"));
  EXPECT_EQ(stored.read_string("gamedata", "player_name", ""), "123456Ann");
  EXPECT_EQ(stored.read_real("gamedata", "high_score", -1), 40);

  // The refusals of a bound name show the client's texts, as every other refusal does.
  first.service.send("LOGIN 3\n");
  ASSERT_TRUE(
      scripted::until(first.frame, [&] { return first.game.logged("message: Wrong password!"); }));
  // A refused login neither replaces the key nor drops it: the next attempt sends the same three
  // tokens.
  EXPECT_EQ(first.login(), (std::vector<std::string>{"LOGIN", "123456Ann", key}));
  first.service.send("LOGIN 1\n");
  ASSERT_TRUE(scripted::until(first.frame, [&] {
    return first.game.logged("message: A password is required when logging in to an account!");
  }));
  // Asked after two logins and two refusals, so the log lines of both paths are searched.
  EXPECT_FALSE(first.key_logged(key));

  // The next start of the game sends the same key.
  KeyedGame second(data);
  ASSERT_TRUE(second.ok);
  EXPECT_EQ(second.login(), (std::vector<std::string>{"LOGIN", "123456Ann", key}));
}

TEST(LoginKey, OnlyOneIsMadeWhenTheSettingsCannotBeWritten) {
  auto data = data_folder(std::nullopt);
  // With a directory of that name the key can be neither stored nor read back, so the second login
  // can match only if the running game remembers the key it made.
  std::filesystem::create_directories(data / "settings.ini");  // a folder where the file should be
  KeyedGame game(data);
  ASSERT_TRUE(game.ok);
  auto first = game.login();
  ASSERT_EQ(first.size(), 3u);
  game.game->online().logout();
  EXPECT_EQ(game.login(), first);
}

TEST(LoginKey, EveryWriterOfTheSettingsKeepsItAndTheResetDeletesIt) {
  const std::string named =
      "[gamedata]\nplayer_name=\"123456Ann\"\nplayer_name_x=\"123456\"\nlogin_key=\"" + kKey +
      "\"\nhigh_score=10\n";
  struct Case {
    const char* path;
    // False leaves the name out of the file, which makes the game ask for one at start; the key is
    // there in both forms.
    bool name_stored;
    std::function<void(TestGame&)> rewrite;
    bool key_kept;
  };
  const Case cases[] = {
      {"run end", true,
       [](TestGame& game) {
         // A run must count as started, and its 500 points beat the stored high score of 10, so
         // ending it writes a new value to the file.
         game.global().level_has_started = 1;
         game.global().player_score = 500;
         On_Level_End_scr(*game);
         EXPECT_EQ(settings(game).read_real("gamedata", "high_score", -1), 500);
       },
       true},
      {"an option", true,
       [](TestGame& game) {
         game->create<Button_Music_obj>(512, 384)->on_timer_0();
         // The fallback of -1 tells a written 0 from a missing value.
         EXPECT_EQ(settings(game).read_real("gamedata", "music_enabled", -1), 0);
       },
       true},
      {"name entry", false,
       [](TestGame& game) {
         // A failed assertion here leaves only this lambda; the loop still goes on to check the
         // key.
         ASSERT_TRUE(
             startup_testing::run_until(game, [&] { return startup_testing::dialog_open(game); }));
         game.dialog_ok("Bea");
         ASSERT_TRUE(
             startup_testing::run_until(game, [&] { return game->room_name() == "Main_room"; }));
         EXPECT_NE(settings(game).read_string("gamedata", "player_name", ""), "NoNameSet");
       },
       true},
      {"the reset", true,
       [](TestGame& game) {
         game->create<Button_Reset_Game_obj>(512, 384)->on_user_event_0();
         EXPECT_FALSE(game->storage().file_exists("settings.ini"));
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::string text = c.name_stored ? named : "[gamedata]\nlogin_key=\"" + kKey + "\"\n";
    auto options = TestGameOptions::real_rooms();
    // A fresh folder and game for each case keep one writer's changes from reaching the next.
    options.data_dir = data_folder(text);
    TestGame game(options);
    game.frames(2);
    c.rewrite(game);
    if (c.key_kept) {
      // Compared with the file on disk, so a writer that rebuilt the section from its own values
      // alone would fail here.
      EXPECT_EQ(stored_key(game), kKey);
    } else {
      EXPECT_FALSE(std::filesystem::exists(game.data_dir() / "settings.ini"));
    }
  }
}

TEST(LoginKey, IsNotMadeOnBrowserAndWindows8Builds) {
  struct Case {
    engine::Platform platform;
    double html5;
  };
  // Either condition is enough by itself: the first case has html5_enabled at 0 on Windows 8, the
  // second sets it on a desktop platform.
  for (Case c : {Case{engine::Platform::win8, 0}, Case{engine::Platform::desktop, 1}}) {
    auto data = data_folder("[gamedata]\nplayer_name=\"123456Ann\"\n");
    scripted::Service service;
    TestGameOptions options = TestGameOptions::on(c.platform);
    options.data_dir = data;
    TestGame game(options);
    game.global().html5_enabled = c.html5;
    use_network_online(*game, service.address());
    game->create<Online_obj>(0, 0);
    game->online().setup_and_connect(1, 1, -1, -1);
    scripted::Pump frame = [&] { game.frames(1); };
    ASSERT_TRUE(service.welcome(frame, [&] { return game->online().connected(); }));
    game->online().set_login_name("123456Ann");
    game->online().login_guest([](int) {});
    // The whole line is compared, so a third token of any kind would fail; the login goes out with
    // the name alone.
    EXPECT_EQ(service.next_line(frame, "LOGIN "), "LOGIN 123456Ann");
    EXPECT_EQ(stored_key(game), "");
  }
}
