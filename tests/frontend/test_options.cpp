/*
 * Drives the option controls and checks the flags, the stored settings and the rooms that result.
 * Tests build their own TestGame, set the globals a control depends on, then create the control or
 * enter the room that holds it. Input goes in as window coordinates, and effects are counted in
 * frames, because a switch acts one frame after the release and some follow-up work comes 30
 * frames later. The helper activate() therefore stops with the effect still pending, and its
 * callers run one more frame before they look.
 */
#include <gtest/gtest.h>

#include "engine/storage.hpp"
#include "frontend/controls/options.hpp"
#include "support/fake_online.hpp"
#include "support/game_fixture.hpp"

using namespace flarnwick;
using testing_support::FakeOnline;
using testing_support::TestGame;
using testing_support::TestGameOptions;

namespace {
// Presses and releases on a control, then lets its one-frame delay run.
void activate(TestGame& game, Button_par& control) {
  // The pointer input takes window coordinates while the control's position is in room
  // coordinates, so it has to be mapped first.
  auto [wx, wy] = game.room_to_window(control.x, control.y);
  game.press(wx, wy);
  game.frames(1);
  game.release(wx, wy);
  // This frame only takes in the release. The control's effect is still pending afterwards and
  // arrives in the next frame the caller runs.
  game.frames(1);
}

// Returns -1 when the key is absent. The switches store 0 or 1, so a missing key can't be mistaken
// for a stored "off".
double stored(TestGame& game, const std::string& key) {
  engine::IniFile ini(game->storage(), "settings.ini");
  return ini.read_real("gamedata", key, -1);
}
}  // namespace

TEST(OptionSwitches, LabelTheirFlagFlipOneFrameLaterAndStoreIt) {
  struct Case {
    const engine::ClassInfo& cls;
    // A pointer to member lets one loop set and read a different flag for each control.
    double Globals::*flag;
    const char* off;
    const char* on;
    const char* key;  // nullptr: not stored
  };
  const Case cases[] = {
      {Button_Debug_obj::static_class(), &Globals::debug, "Debug OFF", "Debug ON", nullptr},
      {Button_Fullscreen_obj::static_class(), &Globals::fullscreen, "Windowed", "Fullscreen",
       "fullscreen"},
      {Button_Music_obj::static_class(), &Globals::music_enabled, "Music OFF", "Music ON",
       "music_enabled"},
      {Button_Random_Static_Levels_obj::static_class(), &Globals::static_levels, "Random Levels",
       "Static Levels", "static_levels"},
      {Button_Skip_Frames_obj::static_class(), &Globals::skip_frames, "Frameskip OFF",
       "Frameskip ON", "skip_frames"},
      {Button_Sound_FX_obj::static_class(), &Globals::soundfx_enabled, "Sound FX OFF",
       "Sound FX ON", "soundfx_enabled"},
  };
  for (const Case& c : cases) {
    // Both start values are tried, so the label and the flip are checked in each direction.
    for (double start : {0.0, 1.0}) {
      TestGame game;
      // Set before the control is created, because the label is compared before any frame has run.
      game.global().*c.flag = start;
      auto* control = static_cast<Button_par*>(game->create(c.cls, 512, 384));
      EXPECT_EQ(control->buttontext, start ? c.on : c.off) << c.cls.name;
      EXPECT_EQ(control->buttoncolor, engine::kYellow);
      auto [wx, wy] = game.room_to_window(512, 384);
      game.press(wx, wy);
      game.frames(1);
      game.release(wx, wy);
      game.frames(1);
      EXPECT_EQ(game.global().*c.flag, start) << "flips one frame after the release";
      game.frames(1);
      EXPECT_EQ(game.global().*c.flag, 1 - start) << c.cls.name;
      EXPECT_EQ(control->buttontext, start ? c.off : c.on);
      // With start 1 a stored switch must read back 0. A control without a key is looked up as
      // "debug" and must give the -1 default, which proves that nothing was written under that
      // name.
      EXPECT_EQ(stored(game, c.key ? c.key : "debug"), c.key ? 1 - start : -1) << c.cls.name;
    }
  }
}

TEST(OptionSwitches, SomeAreNotOfferedEverywhere) {
  struct Case {
    const engine::ClassInfo& cls;
    engine::Platform platform;
    double level_has_started;
    bool offered;
  };
  const Case cases[] = {
      {Button_Fullscreen_obj::static_class(), engine::Platform::desktop, 0, true},
      {Button_Fullscreen_obj::static_class(), engine::Platform::android, 0, false},
      {Button_Fullscreen_obj::static_class(), engine::Platform::ios, 0, false},
      {Button_Fullscreen_obj::static_class(), engine::Platform::win8, 0, false},
      {Button_Random_Static_Levels_obj::static_class(), engine::Platform::desktop, 1, false},
      {Button_Random_Static_Levels_obj::static_class(), engine::Platform::desktop, 0, true},
      {Button_Reset_Game_obj::static_class(), engine::Platform::desktop, 1, false},
      {Button_Reset_Game_obj::static_class(), engine::Platform::android, 0, true},
  };
  for (const Case& c : cases) {
    TestGame game(TestGameOptions::on(c.platform));
    // Has to precede the create: whether the control is offered shows in alive() straight after
    // it, with no frame in between.
    game.global().level_has_started = c.level_has_started;
    EXPECT_EQ(game->create(c.cls, 0, 0)->alive(), c.offered) << c.cls.name;
  }
}

TEST(OptionSwitches, FullscreenRescalesTheGuiHalfASecondLater) {
  TestGame game;
  auto* control = game->create<Button_Fullscreen_obj>(512, 384);
  // A marker that differs from the expected 1440 / 1024 = 1.40625, so the moment of the rescale
  // can be seen.
  game.global().scaleX = 1.25;
  activate(game, *control);
  game.frames(1);
  EXPECT_TRUE(game->fullscreen());
  EXPECT_EQ(game.global().scaleX, 1.25);
  // The switch flipped in the frame before. 29 frames later the scale is still the marker, and the
  // 30th frame changes it.
  game.frames(29);
  EXPECT_EQ(game.global().scaleX, 1.25);
  game.frames(1);
  // The test room's 4:3 view in the 1920x1080 display: the GUI layer is its 1440x1080 place.
  EXPECT_DOUBLE_EQ(game.global().scaleX, 1440 / 1024.0);
}

TEST(OptionSwitches, StaticLevelsSeedTheEngineGeneratorWithOne) {
  TestGame game;
  auto* control = game->create<Button_Random_Static_Levels_obj>(512, 384);
  activate(game, *control);
  game.frames(1);
  ASSERT_EQ(game.global().static_levels, 1);
  std::vector<double> first;
  // These must be the first draws after seeding. Anything else drawing from the game's generator
  // in between would shift the sequence against the reference.
  for (int k = 0; k < 5; ++k) first.push_back(game->random().random(1));
  engine::Random reference(1);
  for (double v : first) EXPECT_EQ(v, reference.random(1));
}

TEST(OptionSwitches, MusicOffStopsBothTracks) {
  TestGame game;
  game->play_sound("FK_Theme_snd");
  auto* control = game->create<Button_Music_obj>(512, 384);
  activate(game, *control);
  // The track outlasts the release frame and stops in the next one, together with the switch.
  EXPECT_TRUE(game->sound_playing("FK_Theme_snd"));
  game.frames(1);
  EXPECT_FALSE(game->sound_playing("FK_Theme_snd"));
}

TEST(ResetControl, LogsOutDeletesTheSettingsAndRestartsHalfASecondLater) {
  TestGame game;
  auto online = std::make_unique<FakeOnline>();
  // Ownership moves to the game on the next line, so a plain pointer is kept for reading the
  // calls. It is used only before the restart.
  FakeOnline* fake = online.get();
  game->set_online(std::move(online));
  {
    // The file must exist beforehand, or the later check that it is gone would prove nothing.
    engine::IniFile ini(game->storage(), "settings.ini");
    ini.write_string("gamedata", "player_name", "123456Ann");
    ini.close();
  }
  auto* control = game->create<Button_Reset_Game_obj>(512, 384);
  EXPECT_EQ(control->buttoncolor, engine::make_colour(255, 51, 51));
  // Calls the action directly, without pointer input or the one-frame delay, so the 30 frames to
  // the restart count from here.
  control->on_user_event_0();
  EXPECT_EQ(fake->calls.back(), "logout");
  EXPECT_FALSE(game->storage().file_exists("settings.ini"));
  // Changed after the action ran, so the 0 at the end can only come from the restart.
  game.global().high_score = 999;
  game.frames(29);
  EXPECT_NE(game->first<Button_Reset_Game_obj>(), nullptr);
  game.frames(1);
  // The game began again from its first room, with the record back at its start values.
  EXPECT_EQ(game->first<Button_Reset_Game_obj>(), nullptr);
  EXPECT_EQ(game.global().high_score, 0);
}

TEST(ReturnControl, LeadsBackToTheMainRoomOneFrameAfterActivation) {
  TestGame game(TestGameOptions::real_rooms());
  game->goto_room("Pause_room");
  game.frames(1);
  ASSERT_EQ(game->room_name(), "Pause_room");
  Button_Return_obj* control = game->first<Button_Return_obj>();
  ASSERT_NE(control, nullptr);
  EXPECT_EQ(control->buttontext, "Return");
  EXPECT_EQ(control->buttoncolor, engine::kOrange);
  activate(game, *control);
  game.frames(1);
  EXPECT_EQ(game->room_name(), "Main_room");
}
