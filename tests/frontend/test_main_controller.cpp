/*
 * Drives the main controller through globals, posted events and input, and checks the music, the
 * advertising flags, the scaling of the GUI and the screenshot key. The tests change a global or
 * queue an event, then run frames, because the controller reacts only as frames pass. Where an
 * action is delayed by an alarm, the number of frames is part of what is checked.
 */
#include <gtest/gtest.h>

#include "frontend/main_controller/controller_main.hpp"
#include "support/game_fixture.hpp"

using flarnwick::Controller_Main_obj;
using testing_support::TestGame;
using testing_support::TestGameOptions;

namespace {
// Builds the event an ad network would post. The values are reals, so loaded travels as 1 or 0,
// and the size stays 0 for results that have none.
engine::AsyncEvent ad_result(const std::string& type, bool loaded, double w = 0, double h = 0) {
  engine::AsyncEvent e;
  e.values["type"] = type;
  e.values["loaded"] = loaded ? 1.0 : 0.0;
  e.values["width"] = w;
  e.values["height"] = h;
  return e;
}
}  // namespace

TEST(MainController, MusicFollowsTheRunAndLeavesTracksAloneWhenOff) {
  TestGame game;
  game->create<Controller_Main_obj>(0, 0);
  game.frames(1);
  EXPECT_TRUE(game->sound_playing("FK_Theme_snd"));
  EXPECT_FALSE(game->sound_playing("FK_InGame_snd"));

  game.global().level_has_started = 1;
  game.frames(1);
  EXPECT_FALSE(game->sound_playing("FK_Theme_snd"));
  EXPECT_TRUE(game->sound_playing("FK_InGame_snd"));

  game.global().level_has_started = 0;
  game.frames(1);
  EXPECT_TRUE(game->sound_playing("FK_Theme_snd"));
  EXPECT_FALSE(game->sound_playing("FK_InGame_snd"));

  game.global().music_enabled = 0;
  game.global().level_has_started = 1;
  // The run has started, yet neither track changes: with music off the controller does not start
  // the run's track and does not stop the theme either.
  game.frames(3);
  EXPECT_TRUE(game->sound_playing("FK_Theme_snd"));  // untouched while music is off
  EXPECT_FALSE(game->sound_playing("FK_InGame_snd"));
}

TEST(MainController, ATrackStartsAgainTheFrameAfterItEnds) {
  TestGame game;
  game->create<Controller_Main_obj>(0, 0);
  game.frames(1);
  // Counts every start so far, since sound_playing alone could not tell a restarted track from one
  // that never stopped.
  auto starts = [&] {
    const auto& played = game->audio().played();
    return std::count(played.begin(), played.end(), "FK_Theme_snd");
  };
  ASSERT_EQ(starts(), 1);
  double seconds = game->assets().sound_seconds("FK_Theme_snd");
  // Guards the frame count below: a length of 0 would make the wait almost nothing and the result
  // meaningless.
  ASSERT_GT(seconds, 30);
  // Takes 60 frames as one second. The cast drops a fraction of a frame and the restart comes a
  // frame after the end, which the extra 2 allow for: 40.51 seconds give 2430 + 2 frames.
  game.frames(static_cast<int>(seconds * 60) + 2);
  EXPECT_EQ(starts(), 2);
}

TEST(MainController, AdvertisingResultsAreRecordedOnPhonesOnly) {
  struct Case {
    engine::Platform platform;
    bool records;
  };
  for (Case c : {Case{engine::Platform::android, true}, Case{engine::Platform::ios, true},
                 Case{engine::Platform::desktop, false}, Case{engine::Platform::win8, false}}) {
    TestGame game(TestGameOptions::on(c.platform));
    game->create<Controller_Main_obj>(0, 0);
    game->post_async(engine::Game::AsyncKind::social, ad_result("banner_load", true, 320, 50));
    game->post_async(engine::Game::AsyncKind::social, ad_result("interstitial_load", true));
    // A type the controller does not handle. It is logged like the others, and its size of 1 by 1
    // must not replace the banner's width of 320.
    game->post_async(engine::Game::AsyncKind::social, ad_result("video_load", true, 1, 1));
    game.frames(1);
    EXPECT_EQ(game.global().banner_loaded, c.records ? 1 : 0);
    EXPECT_EQ(game.global().banner_is_showing, c.records ? 1 : 0);
    EXPECT_EQ(game.global().banner_width, c.records ? 320 : 0);
    EXPECT_EQ(game.global().interstitial_loaded, c.records ? 1 : 0);
    // The log line is written on each platform; only the recording of the results depends on the
    // platform.
    EXPECT_EQ(std::count(game.log.begin(), game.log.end(), "Social async event..."), 3);
    EXPECT_EQ(game.logged("Banner loaded: size = 320,50"), c.records);
  }
}

TEST(MainController, FailedLoadsOnlyLogAndChangeNoFlag) {
  TestGame game(TestGameOptions::on(engine::Platform::android));
  game->create<Controller_Main_obj>(0, 0);
  // Set beforehand to show that a failed load does not clear an interstitial that is already
  // loaded.
  game.global().interstitial_loaded = 1;
  game->post_async(engine::Game::AsyncKind::social, ad_result("banner_load", false));
  game->post_async(engine::Game::AsyncKind::social, ad_result("interstitial_load", false));
  // The second frame is the one in which a loaded banner would be moved, so the empty call list
  // also proves that no move was scheduled.
  game.frames(2);
  EXPECT_EQ(game.global().banner_loaded, 0);
  EXPECT_EQ(game.global().interstitial_loaded, 1);
  EXPECT_TRUE(game.logged("Banner failed to load!"));
  EXPECT_TRUE(game.logged("Interstitial failed to load!"));
  EXPECT_TRUE(game->ads().calls().empty());
}

TEST(MainController, ALoadedBannerMovesToTheBottomCentreOneFrameLater) {
  TestGame game(TestGameOptions::on(engine::Platform::android));
  game.backend().set_display(1080, 1920);
  game->create<Controller_Main_obj>(0, 0);
  game->post_async(engine::Game::AsyncKind::social, ad_result("banner_load", true, 320, 50));
  game.frames(1);
  // The first frame handles the event and sets the alarm; the move follows when the alarm fires in
  // the next frame.
  EXPECT_TRUE(game->ads().calls().empty());
  game.frames(1);
  ASSERT_EQ(game->ads().calls().size(), 1u);
  // Centred on the display: (1080 - 320) / 2 = 380, and 1920 - 50 = 1870 puts its lower edge at
  // the bottom.
  EXPECT_EQ(game->ads().calls()[0], "banner_move 380 1870");
  EXPECT_TRUE(game.logged("Ad Banner moved via Alarm 0 event to 380,1870"));
}

TEST(MainController, ResizeRescalesTheGuiToTheViewsPlaceAndMovesTheWindows8Slot) {
  // The GUI layer is the view's 16:9 place in the window, so both scales are the same at every
  // window shape and the slot sits 250 GUI pixels above its bottom.
  struct Case {
    int width, height;
    double scale;
    const char* slot_move;
  };
  // The scale is the smaller of width / 1024 and height / 576, and the slot's y is 576 * scale -
  // 250. For 1280 by 800 that is the smaller of 1.25 and 1.39, so 720 - 250 = 470; for 720 by 1280
  // it is 0.703125, so 405 - 250 = 155.
  const Case cases[] = {{1280, 800, 1.25, "slot_move 0 0 470"},
                        {1024, 768, 1, "slot_move 0 0 326"},
                        {2560, 1080, 1.875, "slot_move 0 0 830"},
                        {720, 1280, 0.703125, "slot_move 0 0 155"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    TestGame game(TestGameOptions::real_rooms(engine::Platform::win8));
    game.frames(2);  // the start-up room, which holds the main controller
    ASSERT_TRUE(game->exists<Controller_Main_obj>());
    game.global().advertising_enabled = 1;
    game->push_input({engine::InputEvent::Kind::resize, double(c.width), double(c.height), 0, ""});
    game.frames(2);
    EXPECT_DOUBLE_EQ(game.global().scaleX, c.scale);
    EXPECT_DOUBLE_EQ(game.global().scaleY, c.scale);
    ASSERT_FALSE(game->ads().calls().empty());
    // Looks at the last call only, so calls made before the resize do not matter.
    EXPECT_EQ(game->ads().calls().back(), c.slot_move);
  }
}

TEST(MainController, TheSKeySavesAScreenshotOnDesktopOnly) {
  for (auto platform : {engine::Platform::desktop, engine::Platform::android}) {
    TestGame game(TestGameOptions::on(platform));
    game->create<Controller_Main_obj>(0, 0);
    game.key(engine::kKeyS);
    game.frames(1);
    // The test backend has no renderer, so the save fails and says so: only desktop tries.
    bool tried = false;
    // The file name in the log is the trace of an attempt, whether or not the save works.
    for (const auto& line : game.log) tried |= line.find("_Flarnwick_Screenshot.png") != std::string::npos;
    EXPECT_EQ(tried, platform == engine::Platform::desktop);
  }
}
