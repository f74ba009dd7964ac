/*
 * Checks what starting and ending a run do to the shared Globals, the instances in the world, the
 * settings file and the leaderboard client. Tests put chosen values into the globals of a fresh
 * TestGame, call On_Level_Start_scr or On_Level_End_scr directly, and then read back what changed.
 * The two FieldCase tables also pin the fields that must stay as they were. Scores are followed
 * from final_score through Globals to the stored keys and on to CountingOnline, which stands in
 * for the online service.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/storage.hpp"
#include "game/effects/effects.hpp"
#include "game/run/run.hpp"
#include "game/texts/texts.hpp"
#include "game/world/world_objects.hpp"
#include "support/game_fixture.hpp"
#include "world/world_test_support.hpp"

namespace {

using flarnwick::Globals;
using testing_support::TestGame;
using testing_support::TestGameOptions;

// An online client that answers as logged in or out and counts what it is sent.
class CountingOnline : public services::Online {
 public:
  explicit CountingOnline(bool logged_in) : logged_in_(logged_in) {}
  bool logged_in() const override { return logged_in_; }
  void submit(int leaderboard, double score) override {
    ++submissions;
    last_leaderboard = leaderboard;
    last_score = score;
  }
  int submissions = 0;
  // Both hold the latest submission only, and their zeros mean nothing while `submissions` is 0.
  int last_leaderboard = 0;
  double last_score = 0;

 private:
  bool logged_in_;
};

// Gives the game a counting client and hands back a reference to it. The reference is taken before
// the move and points at the heap object itself, so it holds only as long as the game keeps that
// client.
CountingOnline& go_online(TestGame& game, bool logged_in) {
  auto online = std::make_unique<CountingOnline>(logged_in);
  CountingOnline& ref = *online;
  game->set_online(std::move(online));
  return ref;
}

// The stored value of a key of the settings file; -1 when the key is not there.
double stored(TestGame& game, const std::string& key) {
  // Opens the file through the game's own storage, so the tests see what was really written and
  // not the copy in Globals. The scores used here are never negative, so -1 can only mean a
  // missing key.
  engine::IniFile file(game->storage(), "settings.ini");
  return file.read_real("gamedata", key, -1);
}

struct FieldCase {
  const char* name;
  // A pointer to member lets one table both fill the fields beforehand and check them afterwards.
  double Globals::*field;
  double expected;
};

// Every field the run start sets, from values a finished run could leave.
TEST(RunStart, ResetsTheRunState) {
  // The last two rows are the fields a run start must not touch: they expect the very values put
  // in just before the call.
  const FieldCase cases[] = {
      {"level_progress", &Globals::level_progress, 0},
      {"level_completed", &Globals::level_completed, 0},
      {"distance_moved", &Globals::distance_moved, 0},
      {"player_score", &Globals::player_score, 0},
      {"multiplier", &Globals::multiplier, 1},
      {"bonus_counter", &Globals::bonus_counter, 1},
      {"level_on", &Globals::level_on, 1},
      {"bgspeed", &Globals::bgspeed, 0},
      {"speed_destination", &Globals::speed_destination, 4},
      {"player_speed", &Globals::player_speed, 0},
      {"generate_random_counter", &Globals::generate_random_counter, 20},
      {"level_has_started", &Globals::level_has_started, 1},
      {"last_score", &Globals::last_score, 777},
      {"high_score", &Globals::high_score, 888},
  };
  TestGame game;
  Globals& g = game.global();
  // No row expects 123, so a field that the start forgets to set fails its check. The two scores
  // are set after this loop because it would overwrite them.
  for (const FieldCase& c : cases) g.*c.field = 123;
  g.last_score = 777;
  g.high_score = 888;
  flarnwick::On_Level_Start_scr(*game);
  for (const FieldCase& c : cases) EXPECT_DOUBLE_EQ(g.*c.field, c.expected) << c.name;
}

TEST(RunStart, ClearsDeadBirdsAndEffectsButNotTheWorld) {
  TestGame game;
  game->create<flarnwick::Player_Dead_obj>(100, 100);
  auto* poof = game->create<flarnwick::BRL_FX_Pickup_Poof_obj>(100, 100);
  game->create<flarnwick::BRL_FX_Sparkle_obj>(100, 100);
  game->create<flarnwick::BRL_FX_Big_pickup>(100, 100);
  game.frames(1);
  // The particle system is noted before the start, because the poof that owns the field is gone
  // afterwards. The last check then shows that removing the effect also frees its particle system.
  auto system = poof->ps0;
  flarnwick::On_Level_Start_scr(*game);
  EXPECT_FALSE(game->exists<flarnwick::Player_Dead_obj>());
  EXPECT_FALSE(game->exists<flarnwick::FX_par>());
  EXPECT_FALSE(game->particles().system_exists(system));
}

TEST(RunStart, GreetsThePlayerAboveTheViewCentre) {
  TestGame game;
  // The phrase can differ from one start to the next, so a single start would show little. Twenty
  // starts check that whatever comes up is in kGreetingPhrases.
  for (int run = 0; run < 20; ++run) {
    // Without this, first() could return the greeting of an earlier round instead of the one just
    // made.
    game->remove_all<flarnwick::Text_Info_obj>();
    flarnwick::On_Level_Start_scr(*game);
    auto* greeting = game->first<flarnwick::Text_Info_obj>();
    ASSERT_NE(greeting, nullptr);
    engine::View v = game->view();
    EXPECT_DOUBLE_EQ(greeting->x, v.x + v.w / 2);
    // The position is worked out from the view and not from the room, so the greeting is on screen
    // wherever the view stands; y grows downwards, so minus 64 is above the centre.
    EXPECT_DOUBLE_EQ(greeting->y, v.y + v.h / 2 - 64);
    EXPECT_DOUBLE_EQ(greeting->scale, 1);
    const std::string opening = "Level 1#Touch and hold to fly!##";
    // rfind with position 0 can only match at the very start, which makes this a prefix test. What
    // follows the prefix must be a whole phrase and nothing else.
    ASSERT_EQ(greeting->mytxt.rfind(opening, 0), 0u) << greeting->mytxt;
    std::string phrase = greeting->mytxt.substr(opening.size());
    bool known = false;
    for (const char* p : flarnwick::kGreetingPhrases) known = known || phrase == p;
    EXPECT_TRUE(known) << phrase;
  }
}

TEST(RunStart, StaticLevelsStartTheChannelFromTheFixedSeed) {
  TestGame game;
  // With static levels on, the seed is one fixed number, so that number is part of what players
  // get and a change to it must be deliberate.
  game.global().static_levels = 1;
  flarnwick::On_Level_Start_scr(*game);
  double first = flarnwick::cr_channel_get_seed(game.global().c1);
  EXPECT_DOUBLE_EQ(first, 551133);
  game.global().static_levels = 0;
  flarnwick::On_Level_Start_scr(*game);
  double seed = flarnwick::cr_channel_get_seed(game.global().c1);
  // With static levels off there is no single right value, so only the limits are checked, and
  // below that the seed is a whole number.
  EXPECT_GE(seed, 1);
  EXPECT_LE(seed, 99999999);
  EXPECT_EQ(seed, std::floor(seed));
}

TEST(RunEnd, SetsTheRunStateAndLeavesWhatThePanelShows) {
  // Rows that expect 123 are fields the end must leave alone, since the loop below fills every
  // field with it. The two 1680 rows are the final score: 45.4 rounds to 45, and 1230 + 10 * 45 =
  // 1680.
  const FieldCase cases[] = {
      {"level_has_started", &Globals::level_has_started, 0},
      {"level_completed", &Globals::level_completed, 1},
      {"multiplier", &Globals::multiplier, 0},
      {"player_speed", &Globals::player_speed, 0},
      {"level_progress", &Globals::level_progress, 123},
      {"distance_moved", &Globals::distance_moved, 45.4},
      {"player_score", &Globals::player_score, 1230},
      {"bonus_counter", &Globals::bonus_counter, 123},
      {"level_on", &Globals::level_on, 123},
      {"bgspeed", &Globals::bgspeed, 123},
      {"speed_destination", &Globals::speed_destination, 123},
      {"generate_random_counter", &Globals::generate_random_counter, 123},
      {"last_score", &Globals::last_score, 1680},
      {"high_score", &Globals::high_score, 1680},
  };
  TestGame game;
  Globals& g = game.global();
  for (const FieldCase& c : cases) g.*c.field = 123;
  // These three replace the filler after the loop. With a high score of 0 the 1680 counts as a new
  // record, so both score fields end up equal.
  g.high_score = 0;
  g.player_score = 1230;
  g.distance_moved = 45.4;
  flarnwick::On_Level_End_scr(*game);
  for (const FieldCase& c : cases) EXPECT_DOUBLE_EQ(g.*c.field, c.expected) << c.name;
}

TEST(RunEnd, SweepsTheWorldButLeavesTextsAndEffects) {
  TestGame game;
  game->create<flarnwick::Block_64x64_obj>(300, 500);
  game->create<world_test::Test_Pickup_obj>(600, 100);
  game->create<flarnwick::Bg_Cloud_obj>(700, 100);
  game->create<flarnwick::Explosion_obj>(700, 300);
  game->create<flarnwick::Text_obj>(200, 200);
  game->create<flarnwick::Text_Info_obj>(200, 200);
  game->create<flarnwick::BRL_FX_Pickup_Poof_obj>(200, 200);
  game.global().player_score = 10;
  flarnwick::On_Level_End_scr(*game);
  // Asking for the base class covers the different kinds of world object in one check. Texts and
  // effects are outside that class, which is how the sweep passes them by.
  EXPECT_FALSE(game->exists<flarnwick::Moving_par>());
  EXPECT_TRUE(game->exists<flarnwick::Text_obj>());
  EXPECT_TRUE(game->exists<flarnwick::Text_Info_obj>());
  EXPECT_TRUE(game->exists<flarnwick::BRL_FX_Pickup_Poof_obj>());
  EXPECT_DOUBLE_EQ(game.global().player_score, 10) << "the sweep awards nothing";
}

// The distance is rounded before it is multiplied, with halves going up: 0.5 becomes 1 and gives
// 10, and 45.5 becomes 46 and gives 100 + 460 = 560. Rounding halves to even would give 0 for the
// 0.5 row, so that row tells the two apart.
TEST(RunEnd, FinalScoreIsPointsPlusTenPerRoundedDistance) {
  const struct {
    double points, distance, final_score;
  } cases[] = {
      {1230, 45.4, 1680}, {0, 0.4, 0}, {0, 0.5, 10}, {100, 45.5, 560}, {100, 45.6, 560}, {5, 0, 5},
  };
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(flarnwick::final_score(c.points, c.distance), c.final_score)
        << c.points << " + " << c.distance;
  }
}

TEST(RunEnd, StoresTheLastScoreAndANewHighScore) {
  TestGame game;
  Globals& g = game.global();
  // Lower than the coming 1680, so the run sets a new record and both keys must be written.
  g.high_score = 1000;
  g.player_score = 1230;
  g.distance_moved = 45.4;
  flarnwick::On_Level_End_scr(*game);
  EXPECT_DOUBLE_EQ(stored(game, "last_score"), 1680);
  EXPECT_DOUBLE_EQ(stored(game, "high_score"), 1680);
  EXPECT_DOUBLE_EQ(g.high_score, 1680);
}

TEST(RunEnd, AFirstRunOfNothingStoresZeroAndKeepsTheHighScore) {
  TestGame game;
  Globals& g = game.global();
  g.player_score = 0;
  // Rounds to 0, so the final score is 0. That does not beat a high score of 0, and so the high
  // score key is never written and reads as -1, while the last score is stored even when it is 0.
  g.distance_moved = 0.3;
  flarnwick::On_Level_End_scr(*game);
  EXPECT_DOUBLE_EQ(g.last_score, 0);
  EXPECT_DOUBLE_EQ(g.high_score, 0);
  EXPECT_DOUBLE_EQ(stored(game, "last_score"), 0);
  EXPECT_DOUBLE_EQ(stored(game, "high_score"), -1);
}

TEST(RunEnd, AnEqualScoreWritesOnlyTheLastScore) {
  TestGame game;
  CountingOnline& online = go_online(game, true);
  Globals& g = game.global();
  // Exactly what this run scores, 1230 + 450. Only a strictly higher score is a record, so nothing
  // is submitted although the player is logged in.
  g.high_score = 1680;
  g.player_score = 1230;
  g.distance_moved = 45.4;
  flarnwick::On_Level_End_scr(*game);
  EXPECT_DOUBLE_EQ(stored(game, "last_score"), 1680);
  EXPECT_DOUBLE_EQ(stored(game, "high_score"), -1);
  EXPECT_EQ(online.submissions, 0);
}

TEST(RunEnd, ASecondRunEndAfterACrashChangesNoScore) {
  TestGame game;
  CountingOnline& online = go_online(game, true);
  Globals& g = game.global();
  g.high_score = 500;
  g.player_score = 1230;
  g.distance_moved = 45.4;
  flarnwick::On_Level_End_scr(*game);
  // The end leaves points and distance in place, so this call works out 1680 again. By now that
  // equals the high score, so it is no record and no second submission goes out.
  flarnwick::On_Level_End_scr(*game);  // the main-menu control on the game-over screen
  EXPECT_DOUBLE_EQ(g.last_score, 1680);
  EXPECT_DOUBLE_EQ(g.high_score, 1680);
  EXPECT_DOUBLE_EQ(g.player_score, 1230);
  EXPECT_DOUBLE_EQ(g.distance_moved, 45.4);
  EXPECT_DOUBLE_EQ(stored(game, "last_score"), 1680);
  EXPECT_DOUBLE_EQ(stored(game, "high_score"), 1680);
  EXPECT_EQ(online.submissions, 1);
}

TEST(RunEnd, SubmitsANewHighScoreOnlyWhereThereIsALeaderboardAndALogin) {
  const struct {
    engine::Platform platform;
    // Set through a global of its own and not through the platform, so a desktop game can be an
    // html5 one; that row shows that the flag alone stops the submission.
    bool html5;
    bool logged_in;
    int submissions;
  } cases[] = {
      {engine::Platform::desktop, false, true, 1}, {engine::Platform::android, false, true, 1},
      {engine::Platform::ios, false, true, 1},     {engine::Platform::desktop, false, false, 0},
      {engine::Platform::win8, false, true, 0},    {engine::Platform::desktop, true, true, 0},
  };
  for (const auto& c : cases) {
    TestGame game(TestGameOptions::on(c.platform));
    CountingOnline& online = go_online(game, c.logged_in);
    game.global().html5_enabled = c.html5 ? 1 : 0;
    game.global().player_score = 300;
    flarnwick::On_Level_End_scr(*game);
    EXPECT_DOUBLE_EQ(stored(game, "high_score"), 300) << "stored locally in any case";
    EXPECT_EQ(online.submissions, c.submissions)
        << engine::platform_name(c.platform) << (c.html5 ? " html5" : "")
        << (c.logged_in ? " logged in" : " logged out");
    // Without a submission the client's fields are still at their starting zeros, so they are
    // compared only when one is expected.
    if (c.submissions) {
      EXPECT_EQ(online.last_leaderboard, 800);
      EXPECT_DOUBLE_EQ(online.last_score, 300);
    }
  }
}

TEST(RunEnd, HasTheLevelControllerBringTheControlsBackHalfASecondLater) {
  const engine::ClassInfo* controller_class = engine::ClassRegistry::get().find("Controller_obj");
  // The controller is looked up by name, so this test builds without its header. Where the class
  // is not registered, or has no way to be made, the test is skipped and does not fail.
  if (!controller_class || !controller_class->make) GTEST_SKIP() << "no level controller built in";
  TestGame game;
  // Must exist before the run ends, because the end sets a timer on the controller it finds.
  engine::Instance* controller = game->create(*controller_class, 0, 0);
  flarnwick::On_Level_End_scr(*game);
  // Timers count frames and room_speed is frames per second, so half of it is half a second.
  EXPECT_EQ(controller->timer(2), game->room_speed() / 2);
}

}  // namespace
