// The global record at start-up and the settings file it is loaded from.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "game/setup_globals.hpp"
#include "startup/startup_support.hpp"

using namespace startup_testing;
using engine::Platform;

// Starts a game with a given settings text or with none, runs one frame so that start-up is over,
// then compares the global record with what that text should give. Platform and window size are
// varied where a value depends on them. Unusable text is checked from two sides: the default in
// the record and the line in the log. Expectations that differ in the HTML5 build branch on
// kHtml5Build, so the tests hold in either build.
TEST(StartupSettings, FirstStartWithNoFileTakesEveryStartUpValue) {
  auto game = game_on(Platform::android);
  game->frames(1);
  ASSERT_EQ((*game)->room_name(), "Startup_room");
  const flarnwick::Globals& g = game->global();
  EXPECT_EQ(g.version, "v1.0.9");
  EXPECT_EQ(g.html5_enabled, flarnwick::kHtml5Build ? 1 : 0);
  EXPECT_EQ(g.debug, 0);
  EXPECT_EQ(g.player_name, "NoNameSet");
  EXPECT_EQ(g.player_name_x, "0");
  EXPECT_EQ(g.high_score, 0);
  EXPECT_EQ(g.last_score, 0);
  EXPECT_EQ(g.music_enabled, 1);
  EXPECT_EQ(g.soundfx_enabled, 1);
  EXPECT_EQ(g.static_levels, 0);
  EXPECT_EQ(g.fullscreen, 0);
  EXPECT_EQ(g.skip_frames, 0);
  EXPECT_EQ(g.advertising_enabled, flarnwick::kHtml5Build ? 0 : 1);
  EXPECT_EQ(g.levels_max, 10);
  EXPECT_EQ(g.level_on, 1);
  EXPECT_EQ(g.bonus_counter, 1);
  EXPECT_EQ(g.generate_random_counter, 20);
  EXPECT_EQ(g.banner_id, (*game)->settings().banner_id);
  EXPECT_EQ(g.interstitial_id, (*game)->settings().interstitial_id);
  // The two comparisons above would also pass if both sides were empty, so one id is checked for
  // content.
  EXPECT_FALSE(g.banner_id.empty());
  EXPECT_FALSE(std::filesystem::exists(game->data_dir() / "settings.ini"));
}

// static_levels=0 asks for random levels, yet c1 must equal a channel newly made from 551133. Its
// value is compared as well as its seed, so a channel with the right seed in another state fails.
TEST(StartupSettings, LevelChannelStartsFromItsFixedSeedEvenWithRandomLevels) {
  auto game = game_on(Platform::desktop, "[gamedata]\nstatic_levels=0\n");
  game->frames(1);
  flarnwick::Channel fresh = flarnwick::cr_channel_create(551133);
  EXPECT_EQ(game->global().c1.seed, 551133);
  EXPECT_EQ(game->global().c1.value, fresh.value);
  // The choose routines write to the game's debug log.
  EXPECT_EQ(flarnwick::cr_channel_choose_from_2(game->global().c1, 1, 2), 2);
  EXPECT_TRUE(game->logged("CR has chosen : 2"));
}

TEST(StartupSettings, FileWithOnlyAPlayerNameUsesItAndDefaultsTheRest) {
  auto game = game_on(Platform::android, "[gamedata]\nplayer_name=\"123456Ann\"\n");
  game->frames(1);
  const flarnwick::Globals& g = game->global();
  EXPECT_EQ(g.player_name, "123456Ann");
  // The six digits that open the stored name are not copied here; without a key of its own this
  // field keeps its default.
  EXPECT_EQ(g.player_name_x, "0");
  EXPECT_EQ(g.high_score, 0);
  EXPECT_EQ(g.last_score, 0);
  EXPECT_EQ(g.fullscreen, 0);
  EXPECT_EQ(g.skip_frames, 0);
  EXPECT_EQ(g.music_enabled, 1);
  EXPECT_EQ(g.soundfx_enabled, 1);
  EXPECT_EQ(g.static_levels, 0);
  EXPECT_EQ(g.advertising_enabled, flarnwick::kHtml5Build ? 0 : 1);
}

// Outside the HTML5 build each stored value differs from its start-up default, music 0 against 1
// or fullscreen 1 against 0, so a key that was skipped shows up as its default.
TEST(StartupSettings, EveryStoredKeyIsRead) {
  auto game =
      game_on(Platform::android,
              "[gamedata]\nhigh_score=1234\nlast_score=56\nplayer_name=\"654321Bo_7\"\n"
              "player_name_x=\"654321\"\nfullscreen=1\nskip_frames=1\n"
              "advertising_enabled=0\nmusic_enabled=0\nsoundfx_enabled=0\nstatic_levels=1\n");
  game->frames(1);
  const flarnwick::Globals& g = game->global();
  EXPECT_EQ(g.high_score, 1234);
  EXPECT_EQ(g.last_score, 56);
  EXPECT_EQ(g.player_name, "654321Bo_7");
  EXPECT_EQ(g.player_name_x, "654321");
  EXPECT_EQ(g.fullscreen, 1);
  EXPECT_EQ(g.skip_frames, 1);
  EXPECT_EQ(g.advertising_enabled, 0);
  EXPECT_EQ(g.music_enabled, 0);
  EXPECT_EQ(g.soundfx_enabled, 0);
  EXPECT_EQ(g.static_levels, 1);
  EXPECT_TRUE((*game)->fullscreen());  // the stored window mode is applied at start-up
}

TEST(StartupSettings, AdvertisingIsForcedOffOnTheDesktopOnlyAndNeverWrittenBack) {
  struct Case {
    Platform platform;
    double in_memory;
  };
  for (const Case& c : {Case{Platform::desktop, 0}, Case{Platform::win8, 1},
                        Case{Platform::android, 1}, Case{Platform::ios, 1}}) {
    SCOPED_TRACE(engine::platform_name(c.platform));
    auto game = game_on(c.platform, "[gamedata]\nadvertising_enabled=1\n");
    game->frames(1);
    EXPECT_EQ(game->global().advertising_enabled, flarnwick::kHtml5Build ? 0 : c.in_memory);
    // Reads the file again after the frame: it must still hold 1 although the desktop has 0 in
    // memory. The -1 keeps a missing key from passing as 1.
    EXPECT_EQ(stored_settings(*game).read_real("gamedata", "advertising_enabled", -1), 1);
  }
}

// At 1280x800 the 16:9 place is 1280x720, so both scales are 1.25 (1280/1024 and 720/576).
// Dividing the full window height instead would give about 1.39 for scaleY.
TEST(StartupSettings, GuiScalesFollowTheGuiLayerSize) {
  struct Case {
    int width, height;
    double scale_x, scale_y;
  };
  // The GUI layer is the view's 16:9 place in the window.
  for (const Case& c : {Case{1920, 1080, 1.875, 1.875}, Case{1280, 800, 1.25, 1.25}}) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    auto game = game_on(Platform::desktop, std::nullopt, c.width, c.height);
    game->frames(1);
    EXPECT_EQ(game->global().ResoX, 1024);
    EXPECT_EQ(game->global().ResoY, 576);
    EXPECT_DOUBLE_EQ(game->global().scaleX, c.scale_x);
    EXPECT_DOUBLE_EQ(game->global().scaleY, c.scale_y);
  }
}

// Usable keys stand between and after the broken lines, so a reader that gave up at the first bad
// one would miss music_enabled=0 and last_score=77. 1e999 has the form of a number but is too
// large for a double, so it is refused just like "lots".
TEST(StartupSettings, DamagedFileGivesDefaultsForWhatCannotBeReadAndKeepsTheRest) {
  auto game = game_on(Platform::android,
                      "this is not a settings line\n[gamedata]\n=orphan value\nhigh_score=lots\n"
                      "music_enabled=0\n%%%\nlast_score=77\nsoundfx_enabled=1e999\n"
                      "player_name=\"123456Ann\"\n");
  game->frames(1);
  const flarnwick::Globals& g = game->global();
  EXPECT_EQ(g.high_score, 0);
  EXPECT_EQ(g.soundfx_enabled, 1);
  EXPECT_EQ(g.music_enabled, 0);
  EXPECT_EQ(g.last_score, 77);
  EXPECT_EQ(g.player_name, "123456Ann");
  EXPECT_TRUE(game->logged("settings: \"high_score\" is not a usable number, using its default"));
  EXPECT_TRUE(
      game->logged("settings: \"soundfx_enabled\" is not a usable number, using its default"));
}

// Pins both ends of the accepted range: 0 and 999999999999999 are kept, while -5 and
// 1000000000000000 fall back to 0.
TEST(StartupSettings, ScoreOutsideWhatTheLeaderboardCarriesReadsAsItsDefault) {
  struct Case {
    const char* stored;
    double read_as;
  } cases[] = {{"1e308", 0}, {"1000000000000000", 0},
               {"-5", 0},    {"999999999999999", 999999999999999},
               {"0", 0},     {"12345", 12345}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    for (const char* key : {"high_score", "last_score"}) {
      auto game = game_on(Platform::desktop, "[gamedata]\nplayer_name=\"123456Ann\"\n" +
                                                 std::string(key) + "=" + c.stored + "\n");
      game->frames(1);
      const flarnwick::Globals& g = game->global();
      EXPECT_EQ(key == std::string("high_score") ? g.high_score : g.last_score, c.read_as) << key;
      // A read value of 0 is ambiguous, so the text decides: "-5" reads as 0 and counts as
      // refused, "0" reads as 0 and must log nothing.
      bool refused = c.read_as == 0 && std::string(c.stored) != "0";
      EXPECT_EQ(game->logged("settings: \"" + std::string(key) +
                             "\" is not a usable number, using its default"),
                refused)
          << key;
    }
  }
}

TEST(StartupSettings, StoredNameThatCannotBeAStoredNameLeadsToTheDialog) {
  auto game = game_on(Platform::desktop, "[gamedata]\nplayer_name=\"a name with spaces ; DROP\"\n");
  game->frames(1);
  EXPECT_EQ(game->global().player_name, "NoNameSet");
  EXPECT_TRUE(game->logged("settings: \"player_name\" is not a usable name, asking for a new one"));
  // The dialog need not be open after the first frame, so frames are run until it appears.
  EXPECT_TRUE(run_until(*game, [&] { return dialog_open(*game); }));
}
