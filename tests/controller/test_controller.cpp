/*
 * Drives a level controller inside a test game and checks how its hold and step handlers, its
 * timers and a return to the title change the run state kept in Globals. Some tests call a handler
 * directly, so exactly one step of arithmetic happens; others run whole frames, so input, timers
 * and room changes take part. RunningController supplies a controller with a run already started,
 * while tests that depend on a room's background, pausing or re-entry use the real rooms. Because
 * the state is shared, the table-driven tests that change it build a new game for each case.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "frontend/controls/logos.hpp"
#include "frontend/controls/start_controls.hpp"
#include "frontend/controls/title_controls.hpp"
#include "game/controller/controller.hpp"
#include "game/player/player.hpp"
#include "game/run/run.hpp"
#include "game/texts/texts.hpp"
#include "game/world/world_objects.hpp"
#include "support/fake_online.hpp"
#include "support/game_fixture.hpp"

using flarnwick::Button_Main_Menu_obj;
using flarnwick::Button_Start_obj;
using flarnwick::Controller_obj;
using flarnwick::FK_Logo_obj;
using flarnwick::Globals;
using flarnwick::Player_Dead_obj;
using flarnwick::Player_obj;
using flarnwick::Text_Info_obj;
using testing_support::FakeOnline;
using testing_support::TestGame;
using testing_support::TestGameOptions;

namespace {

// A level controller in a plain room with a run in progress (no bird unless asked for).
struct RunningController {
  // The run state is written after the controller is created, so these values replace any that
  // creation sets. The target of 4 is the one for level 1, matching level_on. The scroll speed and
  // progress are left alone, so tests that depend on them set them or count from a standstill.
  explicit RunningController(TestGameOptions options = {}) : game(options) {
    controller = game->create<Controller_obj>(0, 0);
    Globals& g = game.global();
    g.level_has_started = 1;
    g.level_on = 1;
    g.speed_destination = 4;
    g.multiplier = 1;
    g.bonus_counter = 1;
  }
  // Holds the pointer down from the next frame on (at the view's centre, unless told).
  void hold(double window_x = 640, double window_y = 360) {
    // The frame run here is itself a held frame and already moves the speeds, so a test that needs
    // exact values writes them to Globals after calling hold(), not before.
    game.press(window_x, window_y);
    game.frames(1);
  }
  // Owns the controller that the pointer below refers to, and is declared first because the
  // constructor body needs it ready.
  TestGame game;
  Controller_obj* controller = nullptr;
};

int count_played(TestGame& game, const std::string& sound) {
  const auto& played = game->audio().played();
  return int(std::count(played.begin(), played.end(), sound));
}

// Counts the texts that exist at the moment of the call, not those announced over time. The
// announcement test calls on_step() directly between its checks, so no frame passes that could
// change the set of texts.
int announcements_of(TestGame& game, const std::string& text) {
  int n = 0;
  game->with_all<Text_Info_obj>([&](Text_Info_obj& t) { n += t.mytxt == text; });
  return n;
}

// Returns void because a failed ASSERT leaves by a plain return. A mismatch therefore ends this
// helper, not the test that called it.
void enter_main_room(TestGame& game) {
  game->goto_room("Main_room");
  game.frames(1);
  ASSERT_EQ(game->room_name(), "Main_room");
}

}  // namespace

TEST(LevelTable, EachLevelHoldsFromItsHundredOfProgressWithTargetLevelPlusThree) {
  struct Case {
    double progress;
    int level;
    double target;
  };
  // 99.99 and 100 stand on either side of a boundary and must give levels 1 and 2. At 1000,
  // counting a level per hundred would give 11, so the last row has to keep covering the top
  // value.
  for (Case c : {Case{0, 1, 4}, Case{99.99, 1, 4}, Case{100, 2, 5}, Case{450, 5, 8},
                 Case{899.99, 9, 12}, Case{900, 10, 13}, Case{1000, 10, 13}}) {
    const auto& row = flarnwick::level_row_for(c.progress);
    EXPECT_EQ(row.level, c.level) << c.progress;
    EXPECT_EQ(row.target_speed, c.target) << c.progress;
  }
}

TEST(HoldHandler, SpeedProgressAndDistanceFollowTheirThresholds) {
  struct Case {
    const char* name;
    double bgspeed, player_speed, level_on, progress;
    double want_bgspeed, want_player_speed, want_progress, want_distance;
  };
  // Both thresholds look at the scroll speed from before the call: 2 grows to 2.02, yet progress
  // stays 0. Distance instead uses the bird's speed after its rise, 0.52 / 40 rather than 0.5 /
  // 40. That rise is 0.02 at level 1 and 0.1 at level 5. Level and progress are chosen to agree,
  // such as 5 with 400, because the handler derives the level from progress.
  const std::vector<Case> cases{
      // A scroll speed of exactly 2 adds no progress, and exactly 1 no distance.
      {"scroll exactly 2", 2, 0.5, 1, 0, 2.02, 0.52, 0, 0.52 / 40},
      {"scroll above 2", 2.5, 0.5, 1, 0, 2.52, 0.52, 0.04, 0.52 / 40},
      {"scroll exactly 1", 1, 0.5, 1, 0, 1.02, 0.52, 0, 0},
      // The bird's speed rises only while below the level number.
      {"bird at the level number", 3, 1, 1, 0, 3.02, 1, 0.04, 1.0 / 40},
      {"bird below level 5", 3, 2, 5, 400, 3.02, 2.1, 400.04, 2.1 / 40},
      // The scroll stops at the level's target.
      {"scroll at the target", 4, 1, 1, 50, 4, 1, 50.04, 1.0 / 40},
      // Progress stops at 1000.
      {"progress at the top", 13, 10, 10, 1000, 13, 10, 1000, 10.0 / 40},
  };
  for (const Case& c : cases) {
    RunningController run;
    Globals& g = run.game.global();
    g.bgspeed = c.bgspeed;
    g.player_speed = c.player_speed;
    g.level_on = c.level_on;
    g.level_progress = c.progress;
    g.distance_moved = 0;
    // Called directly, so no step handler runs that could slow the speeds again before they are
    // compared.
    run.controller->on_global_hold();
    EXPECT_NEAR(g.bgspeed, c.want_bgspeed, 1e-9) << c.name;
    EXPECT_NEAR(g.player_speed, c.want_player_speed, 1e-9) << c.name;
    EXPECT_NEAR(g.level_progress, c.want_progress, 1e-9) << c.name;
    EXPECT_NEAR(g.distance_moved, c.want_distance, 1e-9) << c.name;
  }
}

TEST(HoldHandler, ProgressReachingNineHundredMakesLevelTenAndItStaysThere) {
  RunningController run;
  Globals& g = run.game.global();
  g.level_on = 9;
  g.bgspeed = 12;
  // One call adds 0.04 and gives 900.02, which crosses the boundary, so level and target must
  // change within that same call.
  g.level_progress = 899.98;
  run.controller->on_global_hold();
  EXPECT_EQ(g.level_on, 10);
  EXPECT_EQ(g.speed_destination, 13);
  g.level_progress = 999.98;
  // The first call takes 999.98 to 1000.02 and the other nine add nothing. The scroll speed is far
  // above 2 here, so only the limit at 1000 can be what stops them.
  for (int k = 0; k < 10; ++k) run.controller->on_global_hold();
  EXPECT_NEAR(g.level_progress, 1000.02, 1e-9);  // the last step below 1000 may pass it once
  EXPECT_EQ(g.level_on, 10);
}

TEST(HoldHandler, DoesNothingOutsideARun) {
  RunningController run;
  Globals& g = run.game.global();
  g.level_has_started = 0;
  // During a run, a speed of 3 would gain both scroll and progress, so unchanged values show that
  // the run flag alone stops the handler.
  g.bgspeed = 3;
  run.controller->on_global_hold();
  EXPECT_EQ(g.bgspeed, 3);
  EXPECT_EQ(g.level_progress, 0);
}

TEST(HoldHandler, ScrollSpeedReachesFourAfter200HeldFramesFromAStandstill) {
  RunningController run;
  Globals& g = run.game.global();
  run.hold();  // held frame 1
  run.game.frames(198);
  // After 199 held frames at 0.02 each the speed is 3.98. The margin of 0.01 is half a step, so
  // rounding can't decide the result. The 30 extra frames further down show that the speed stops
  // at the target instead of passing it.
  EXPECT_LT(g.bgspeed, 4 - 0.01);
  run.game.frames(1);
  EXPECT_NEAR(g.bgspeed, 4, 1e-9);
  run.game.frames(30);
  EXPECT_NEAR(g.bgspeed, 4, 1e-9);
}

TEST(HoldHandler, SteersTheBirdAnEighthOfTheWayTowardThePointer) {
  RunningController run;
  auto* bird = run.game->create<Player_obj>(128, 256);
  // press() takes window pixels while the bird's position is in room units, so the target is
  // converted first. The pointer is 400 units to the right at the same height, which gives 50
  // across and 0 down.
  auto [wx, wy] = run.game.room_to_window(528, 256);
  run.game.press(wx, wy);
  run.game.frames(1);
  EXPECT_NEAR(bird->hspeed, 400.0 / 8, 1e-6);
  EXPECT_NEAR(bird->vspeed, 0, 1e-6);
}

TEST(StepHandler, ReleasedFramesClampSpeedsAtZeroAndStopTheBird) {
  RunningController run;
  Globals& g = run.game.global();
  auto* bird = run.game->create<Player_obj>(128, 256);
  bird->hspeed = 5;
  g.bgspeed = 0.05;
  g.player_speed = 0.01;
  // Nothing is pressed, so this frame counts as released. Both speeds start no larger than one
  // frame's slow-down, and the exact comparison with 0 would catch a result that went below it.
  run.game.frames(1);
  EXPECT_EQ(g.bgspeed, 0);
  EXPECT_EQ(g.player_speed, 0);
  EXPECT_EQ(bird->hspeed, 0);
  EXPECT_DOUBLE_EQ(bird->image_speed, 0.1);
}

TEST(StepHandler, MultiplierDecaysOnlyWhileTheScrollIsAtMostTheLevelMinusOne) {
  struct Case {
    double level_on, bgspeed, multiplier, bonus_counter;
    double want_multiplier, want_counter;
  };
  // One decay takes 0.005 from both the multiplier and the bar. From 1.003 that would end below 1,
  // so the multiplier becomes 1 and the bar keeps its 0.5. From a bar of 0.004 it would end below
  // 0, so the bar goes back to 1 while the multiplier drops normally to 2.495.
  const std::vector<Case> cases{
      {1, 0, 3, 1, 2.995, 0.995},   {1, 0.5, 3, 1, 3, 1},  // level 1: only at a standstill
      {5, 4, 3, 1, 2.995, 0.995},   {5, 4.1, 3, 1, 3, 1},  // level 5: at 4 or less
      {1, 0, 1, 0.4, 1, 0.4},                              // at 1 it stays, and so the bar
      {1, 0, 1.003, 0.5, 1, 0.5},                          // reaching 1 clamps it there
      {1, 0, 2.5, 0.004, 2.495, 1},                        // an empty bar starts again
  };
  for (const Case& c : cases) {
    RunningController run;
    // Comes before the case values are written, since its frame runs the hold handler and would
    // raise the scroll speed set for the case.
    run.hold();
    Globals& g = run.game.global();
    g.level_on = c.level_on;
    g.bgspeed = c.bgspeed;
    g.multiplier = c.multiplier;
    g.bonus_counter = c.bonus_counter;
    g.speed_destination = 0;
    run.controller->on_step();  // held: no slow-down before the decay
    EXPECT_NEAR(g.multiplier, c.want_multiplier, 1e-9) << c.level_on << " " << c.bgspeed;
    EXPECT_NEAR(g.bonus_counter, c.want_counter, 1e-9) << c.level_on << " " << c.bgspeed;
  }
}

TEST(StepHandler, TheBonusBarEmptiesOnceForEveryUnitTheMultiplierLoses) {
  RunningController run;
  run.hold();
  Globals& g = run.game.global();
  g.multiplier = 3;
  g.bonus_counter = 1;
  g.bgspeed = 0;
  // Steps are called directly because a held frame would also raise the scroll, and at level 1 the
  // decay needs a standstill. 199 steps of 0.005 leave 0.005 in the bar; the 200th uses it up,
  // refills the bar and completes the drop from 3 to 2.
  for (int k = 0; k < 199; ++k) run.controller->on_step();
  EXPECT_NEAR(g.bonus_counter, 0.005, 1e-9);
  run.controller->on_step();
  EXPECT_NEAR(g.multiplier, 2, 1e-9);
  EXPECT_EQ(g.bonus_counter, 1);
}

TEST(StepHandler, TheBackgroundDriftsAtOnePointOneTimesTheScroll) {
  TestGame game(TestGameOptions::real_rooms());
  enter_main_room(game);
  game.global().level_has_started = 1;
  game.global().bgspeed = 5;
  // Holding keeps the step from slowing the scroll before the background speed is set. The point
  // is well away from the pause square, so the game stays in this room.
  game.press(640, 360);
  game.frames(1);
  EXPECT_NEAR(game->background_hspeed(0), -5.5, 1e-9);  // above the level-1 target: held at 5
}

TEST(LevelAnnouncement, EachLevelFromTwoIsAnnouncedOncePerRun) {
  RunningController run;
  run.hold();
  Globals& g = run.game.global();
  g.level_on = 1;
  run.controller->on_step();
  EXPECT_EQ(announcements_of(run.game, "Level 1"), 0);
  g.level_on = 2;
  run.controller->on_step();
  run.controller->on_step();
  EXPECT_EQ(announcements_of(run.game, "Level 2"), 1);
  EXPECT_EQ(count_played(run.game, "LevelUp_snd"), 1);
  const auto* text = run.game->find<Text_Info_obj>(run.controller->txt);
  ASSERT_NE(text, nullptr);
  EXPECT_DOUBLE_EQ(text->scale, 1.8);
  EXPECT_DOUBLE_EQ(text->x, 512);
  EXPECT_DOUBLE_EQ(text->y, 384);

  // The next run ends at level 2 again: it is announced again.
  g.level_on = 1;
  // The controller has to see the lower level in a step before level 2 counts as new again. The
  // first text still exists, so the count then rises to 2.
  run.controller->on_step();
  g.level_on = 2;
  run.controller->on_step();
  EXPECT_EQ(announcements_of(run.game, "Level 2"), 2);
}

// The press area lies over the drawn icon in every build, the browser's too.
TEST(PausePress, OnlyAPressStrictlyInsideTheBottomRightSquarePauses) {
  struct Case {
    double x, y;  // GUI pixels at a GUI scale of 1.25
    bool pauses;
  };
  // At this scale the square starts at x 1180 and y 620 and reaches to the corner at 1280, 720. A
  // press at 1180 lies on the edge and is refused, 1181 is accepted, and 900, 650 has a fitting
  // height but is too far left.
  const std::vector<Case> cases{
      {944 * 1.25, 540 * 1.25, false},         {944 * 1.25 + 1, 540 * 1.25, true},
      {1000 * 1.25, 496 * 1.25, false},        {1000 * 1.25, 496 * 1.25 + 1, true},
      {1024 * 1.25 - 1, 576 * 1.25 - 1, true}, {900, 650, false},
  };
  for (int html5 : {0, 1}) {
    for (const Case& c : cases) {
      TestGame game(TestGameOptions::real_rooms());
      enter_main_room(game);
      game.global().html5_enabled = html5;
      game.global().level_has_started = 1;
      game.global().scaleX = game.global().scaleY = 1.25;
      game.press(c.x, c.y);
      game.frames(1);
      // Compares two truth values, so both a missing pause and an unwanted one fail.
      EXPECT_EQ(game->room_name() == "Pause_room", c.pauses)
          << c.x << "," << c.y << " html5=" << html5;
    }
  }
}

TEST(CreateHandler, SetsUpAdvertisingByPlatform) {
  struct Case {
    engine::Platform platform;
    double advertising;
    std::vector<std::string> calls;
    bool login_loop;
  };
  const std::vector<Case> cases{
      {engine::Platform::android, 1, {"banner_add unit-7 1"}, true},
      {engine::Platform::ios, 0, {"banner_remove"}, true},
      {engine::Platform::win8, 1, {"slot_enable 0 470 0"}, false},
      {engine::Platform::win8, 0, {}, false},
      {engine::Platform::desktop, 1, {}, true},
  };
  for (const Case& c : cases) {
    TestGame game(TestGameOptions::on(c.platform));
    // These are set before the controller is created because its create handler reads them.
    // Windows 8 with advertising off and the desktop with it on must both leave the call list
    // empty.
    game.global().advertising_enabled = c.advertising;
    game.global().banner_id = "unit-7";
    auto* controller = game->create<Controller_obj>(0, 0);
    EXPECT_EQ(game->ads().calls(), c.calls) << engine::platform_name(c.platform);
    EXPECT_EQ(controller->timer_running(Controller_obj::kLoginCheckTimer), c.login_loop);
    EXPECT_EQ(controller->timer(Controller_obj::kPlaceControlsTimer), 30);
  }
}

TEST(ControlPlacement, TitleAndGameOverGetTheirControlsHalfASecondAfterCreation) {
  struct Case {
    double completed;
    const char* start_label;
    bool main_menu, title_items;
  };
  for (Case c : {Case{0, "START", false, true}, Case{1, "Fly Again!", true, false}}) {
    TestGame game;
    game.global().level_completed = c.completed;
    game->create<Controller_obj>(0, 0);
    // The timer runs for 30 frames, so 29 frames must still show no button and the next one must
    // bring it. level_completed chooses between the title set and the game-over set.
    game.frames(29);
    EXPECT_FALSE(game->exists<Button_Start_obj>());
    game.frames(1);
    auto* start = game->first<Button_Start_obj>();
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(start->buttontext, c.start_label);
    EXPECT_EQ(game->exists<Button_Main_Menu_obj>(), c.main_menu);
    EXPECT_EQ(game->exists<FK_Logo_obj>(), c.title_items);
    EXPECT_EQ(game->exists<flarnwick::Button_Help_obj>(), c.title_items);
    if (c.title_items) {
      EXPECT_DOUBLE_EQ(game->first<FK_Logo_obj>()->x, 512);
      EXPECT_DOUBLE_EQ(game->first<FK_Logo_obj>()->y, 160);
    }
  }
}

TEST(LoginLoop, ChecksHalfASecondInLogsInOneSecondLaterAndRepeatsEveryTenSeconds) {
  TestGame game;
  auto online = std::make_unique<FakeOnline>();
  // The raw pointer is taken before ownership moves to the game, and stays usable for as long as
  // the game keeps this client.
  FakeOnline* fake = online.get();
  fake->is_responding = true;
  game->set_online(std::move(online));
  game.global().player_name = "123456Ann";
  game->create<Controller_obj>(0, 0);
  game.frames(30);
  EXPECT_EQ(fake->calls, std::vector<std::string>{"name 123456Ann"});
  game.frames(59);
  EXPECT_EQ(fake->calls.size(), 1u);
  game.frames(1);
  EXPECT_EQ(fake->calls, (std::vector<std::string>{"name 123456Ann", "login"}));
  fake->is_logged_in = true;
  // These 600 frames take in the next ten-second check. As the player now counts as logged in, it
  // adds no second login.
  game.frames(600);
  EXPECT_EQ(fake->calls.size(), 2u);
}

TEST(MainMenuExit, ClosesARunningRunOnceWithoutADeadBirdAndBringsTheTitleBack) {
  TestGame game(TestGameOptions::real_rooms());
  enter_main_room(game);
  game->create<Player_obj>(128, 256);
  flarnwick::On_Level_Start_scr(*game);
  Globals& g = game.global();
  g.player_score = 1230;
  g.distance_moved = 45.4;
  auto* menu = game->create<Button_Main_Menu_obj>(224, 416);
  menu->on_user_event_0();
  game.frames(2);
  EXPECT_EQ(g.level_has_started, 0);
  EXPECT_EQ(g.level_completed, 0);
  EXPECT_EQ(g.quit_to_menu, 0);
  // 45.4 rounds to 45 and counts ten times, so 1230 + 450 = 1680.
  EXPECT_EQ(g.last_score, 1680);
  EXPECT_EQ(g.high_score, 1680);
  EXPECT_FALSE(game->exists<Player_obj>());
  EXPECT_FALSE(game->exists<Player_Dead_obj>());
  EXPECT_FALSE(game->exists<Text_Info_obj>());
  EXPECT_EQ(count_played(game, "PlayerDie_snd"), 0);
  game.frames(30);
  auto* start = game->first<Button_Start_obj>();
  ASSERT_NE(start, nullptr);
  EXPECT_EQ(start->buttontext, "START");
  EXPECT_TRUE(game->exists<FK_Logo_obj>());
}

TEST(MainMenuExit, AfterACrashClosesTheRunASecondTimeWithoutChangingTheScores) {
  TestGame game(TestGameOptions::real_rooms());
  enter_main_room(game);
  auto online = std::make_unique<FakeOnline>();
  FakeOnline* fake = online.get();
  fake->is_logged_in = true;
  game->set_online(std::move(online));
  game->create<Player_obj>(128, 256);
  flarnwick::On_Level_Start_scr(*game);
  Globals& g = game.global();
  g.player_score = 1230;
  g.distance_moved = 45.4;
  flarnwick::On_Level_End_scr(*game);  // the crash
  EXPECT_EQ(game->all(Player_Dead_obj::static_class()).size(), 1u);
  game.frames(30);  // the game-over controls
  auto* menu = game->first<Button_Main_Menu_obj>();
  ASSERT_NE(menu, nullptr);
  menu->on_user_event_0();
  game.frames(2);
  EXPECT_EQ(g.last_score, 1680);
  EXPECT_EQ(g.high_score, 1680);
  // The run is closed once by the crash and again by the menu, so a count of one shows that the
  // second close submits nothing.
  EXPECT_EQ(std::count(fake->calls.begin(), fake->calls.end(), "submit 800 1680"), 1);
  EXPECT_FALSE(game->exists<Player_Dead_obj>());
  EXPECT_FALSE(game->exists<Button_Main_Menu_obj>());
  // Only two frames have passed since the exit, too few for the 30-frame timer, so the old
  // controls are gone and the title's are not there yet.
  EXPECT_FALSE(game->exists<Button_Start_obj>());
  EXPECT_EQ(g.level_completed, 0);
}

TEST(MainMenuExit, EnteringTheMainRoomWithoutItChangesNothing) {
  TestGame game(TestGameOptions::real_rooms());
  enter_main_room(game);
  game.frames(30);
  ASSERT_TRUE(game->exists<FK_Logo_obj>());
  game->goto_room("Pause_room");
  game.frames(1);
  game->goto_room("Main_room");
  game.frames(1);
  EXPECT_TRUE(game->exists<FK_Logo_obj>());
  // Exactly one button rules out both losing the controls on the way back and placing a second
  // set.
  EXPECT_EQ(game->all(Button_Start_obj::static_class()).size(), 1u);
}

TEST(TouchLine, DrawnFromThePointerToAboveTheBirdOnlyWhileHeldDuringARun) {
  RunningController run;
  run.game->create<Player_obj>(128, 256);
  run.game.global().bgspeed = 0;
  auto line_count = [&] {
    int n = 0;
    for (const auto& call : run.game->draw_record()) {
      n += call.kind == engine::DrawCall::Kind::line && call.colour == engine::kGrey;
    }
    return n;
  };
  run.game.frames(1);
  EXPECT_EQ(line_count(), 0);
  run.hold();
  EXPECT_EQ(line_count(), 1);
}
