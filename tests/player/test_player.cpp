/*
 * Flies the player's bird through exact numbers of frames and checks its shots, trail, slow-flight
 * countdown, view limits and crash, then the flight and hits of bullets. flying_bird() starts a
 * run at speed 1, and tests that need a slow bird lower the global speed afterwards. Several
 * timers are checked twice, on the frame before they are due and on the frame itself, so a shift
 * of one frame fails. Objects that may vanish are followed by id, and results are read as object
 * counts, sounds played and global values.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "game/controller/controller.hpp"
#include "game/player/bullet.hpp"
#include "game/player/player.hpp"
#include "game/run/run.hpp"
#include "game/world/world_objects.hpp"
#include "support/game_fixture.hpp"

using flarnwick::Block_64x64_obj;
using flarnwick::Bullet_obj;
using flarnwick::Controller_obj;
using flarnwick::Explosion_obj;
using flarnwick::Player_Dead_obj;
using flarnwick::Player_obj;
using flarnwick::Trail_obj;
using testing_support::TestGame;

namespace {

// Counts the exact name in the game's list of played sounds, so it tells how often a sound was
// started, not whether it is still playing.
int count_played(TestGame& game, const std::string& sound) {
  const auto& played = game->audio().played();
  return int(std::count(played.begin(), played.end(), sound));
}

std::size_t count_of(TestGame& game, const engine::ClassInfo& cls) { return game->all(cls).size(); }

// A bird in a run, in a plain room, fast enough that no chaser comes for it.
Player_obj* flying_bird(TestGame& game, double x = 128, double y = 256) {
  // The run and its speed are set before the bird exists, so its first step already sees them.
  // Speed 1 lies above the 0.5 at which the slow-flight count begins.
  game.global().level_has_started = 1;
  game.global().player_speed = 1;
  return game->create<Player_obj>(x, y);
}

}  // namespace

TEST(PlayerShot, FirstShotComes300FramesAfterTheBirdsCreation) {
  TestGame game;
  auto* bird = flying_bird(game);
  game.frames(299);
  EXPECT_EQ(count_of(game, Bullet_obj::static_class()), 0u);
  game.frames(1);
  ASSERT_EQ(count_of(game, Bullet_obj::static_class()), 1u);
  const auto* bullet = game->first<Bullet_obj>();
  EXPECT_DOUBLE_EQ(bullet->x, bird->x + 64 + 10);  // made 64 right, then one frame's flight
  EXPECT_DOUBLE_EQ(bullet->y, bird->y - 64);
  EXPECT_EQ(count_played(game, "Fire_snd"), 1);
  EXPECT_EQ(bird->firing_bullet, 1);
  // Later shots are 120 frames apart: nothing new after 119, the second bullet on the next frame.
  // The first one is then at 202 + 1200 = 1402, not yet far enough right to be removed, so both
  // are counted.
  game.frames(119);
  EXPECT_EQ(count_of(game, Bullet_obj::static_class()), 1u);
  game.frames(1);
  EXPECT_EQ(count_of(game, Bullet_obj::static_class()), 2u);
}

TEST(PlayerShot, PoseFramesComeFiveApartAndTheFlyingSpriteReturns16FramesAfterTheShot) {
  TestGame game;
  auto* bird = flying_bird(game);
  game.frames(300);  // the shot
  struct Expect {
    int after_shot;
    const char* sprite;
    int frame;
  };
  int at = 0;
  for (Expect e : {Expect{1, "Player_Shooting_spr", 0}, Expect{5, "Player_Shooting_spr", 0},
                   Expect{6, "Player_Shooting_spr", 1}, Expect{11, "Player_Shooting_spr", 2},
                   Expect{15, "Player_Shooting_spr", 2}, Expect{16, "Player_spr", 2}}) {
    // The rows must be in rising order, since only the difference is run: from 6 to 11 that is
    // five frames.
    game.frames(e.after_shot - at);
    at = e.after_shot;
    ASSERT_NE(bird->sprite_index, nullptr);
    EXPECT_EQ(bird->sprite_index->name, e.sprite) << e.after_shot;
    EXPECT_DOUBLE_EQ(bird->image_index, e.frame) << e.after_shot;
  }
  EXPECT_EQ(bird->firing_bullet, 0);
  EXPECT_EQ(bird->image_count, 0);
}

// The limit is strict: at exactly 0.1 no puff appears, while at speed 1 the three ticks leave
// three.
TEST(PlayerTrail, APuffEvery15FramesOnlyWhileTheBirdIsFasterThanOneTenth) {
  for (auto [speed, puffs] : {std::pair{1.0, 3u}, std::pair{0.1, 0u}}) {
    TestGame game;
    auto* bird = flying_bird(game);
    game.global().player_speed = speed;
    game.frames(31);  // ticks at frames 1, 16 and 31
    EXPECT_EQ(count_of(game, Trail_obj::static_class()), puffs) << speed;
    // Without a puff there is no first trail object to read.
    if (puffs) {
      EXPECT_DOUBLE_EQ(game->first<Trail_obj>()->y, bird->y - 88);
    }
  }
}

TEST(PlayerSpeedWatch, TheChaserComes240FramesIntoASlowSpell) {
  // Looked up by name at run time, so the test builds without the class and is skipped where it is
  // not registered.
  const engine::ClassInfo* chaser = engine::ClassRegistry::get().find("Kill_player_moving_obj");
  if (!chaser) GTEST_SKIP() << "no chaser class in this build";
  TestGame game;
  game->create<Controller_obj>(0, 0);
  auto* bird = flying_bird(game);
  game.global().player_speed = 0.5;  // exactly 0.5 counts as too slow
  game.frames(1);                    // the count starts in the bird's first step
  // Together with the frame that starts the count this makes 240 frames without a chaser; the next
  // one brings it.
  game.frames(239);
  EXPECT_FALSE(game->exists(*chaser));
  EXPECT_TRUE(bird->timer_running(Player_obj::kTooSlowTimer));
  game.frames(1);
  EXPECT_TRUE(game->exists(*chaser));
}

TEST(PlayerSpeedWatch, OneStepAboveHalfCancelsTheCount) {
  TestGame game;
  auto* bird = flying_bird(game);
  game.global().player_speed = 0;
  game.frames(100);
  EXPECT_TRUE(bird->timer_running(Player_obj::kTooSlowTimer));
  // A single frame just above the limit must drop the count altogether. When the bird is slow
  // again the timer starts at the full 240 and does not go on from what was left.
  game.global().player_speed = 0.52;
  game.frames(1);
  EXPECT_FALSE(bird->timer_running(Player_obj::kTooSlowTimer));
  game.global().player_speed = 0;
  game.frames(1);
  EXPECT_EQ(bird->timer(Player_obj::kTooSlowTimer), 240);  // a fresh count
}

// The bird is held between 0 and 1024 across and between 64 and 768 down, so the upper limit is
// not the view's edge: y = 10 becomes 64. The last row starts on that limit and must not move.
TEST(PlayerBounds, TheStepBringsTheBirdBackInsideTheView) {
  struct Case {
    double x, y, want_x, want_y;
  };
  // The plain test room's view is 1024 by 768 at the origin.
  for (Case c : {Case{1100, 300, 1024, 300}, Case{-50, 300, 0, 300}, Case{500, 900, 500, 768},
                 Case{500, 10, 500, 64}, Case{500, 64, 500, 64}}) {
    TestGame game;
    auto* bird = flying_bird(game, c.x, c.y);
    game.frames(1);
    EXPECT_DOUBLE_EQ(bird->x, c.want_x) << c.x << "," << c.y;
    EXPECT_DOUBLE_EQ(bird->y, c.want_y) << c.x << "," << c.y;
  }
}

TEST(PlayerCrash, LeavesOneDeadBirdOneDieSoundAndOneExplosionAtTheHazard) {
  TestGame game;
  auto* controller = game->create<Controller_obj>(0, 0);
  auto* bird = flying_bird(game, 300, 400);
  // Stands exactly on the bird, so the crash comes in the first frame.
  game->create<Block_64x64_obj>(300, 400);
  auto* far_block = game->create<Block_64x64_obj>(310, 380);  // a second touch in the same frame
  (void)far_block;
  const engine::InstanceId bird_id = bird->id();
  game.frames(1);
  EXPECT_FALSE(game->exists(bird_id));
  EXPECT_EQ(game.global().level_has_started, 0);
  EXPECT_EQ(game.global().level_completed, 1);
  EXPECT_EQ(count_of(game, Player_Dead_obj::static_class()), 1u);
  EXPECT_EQ(count_played(game, "PlayerDie_snd"), 1);
  ASSERT_EQ(count_of(game, Explosion_obj::static_class()), 1u);
  // Both touching blocks are gone although only one explosion was made, so the second touch must
  // not run the crash again.
  EXPECT_EQ(count_of(game, Block_64x64_obj::static_class()), 0u);
  EXPECT_TRUE(controller->timer_running(Controller_obj::kPlaceControlsTimer));
}

TEST(PlayerDestroy, ClosedFromTheMainMenuTheBirdVanishesWithoutADeadBird) {
  TestGame game;
  auto* bird = flying_bird(game);
  // The flag has to be up before remove(), so that the bird's removal already finds the game
  // quitting.
  game.global().quit_to_menu = 1;
  bird->remove();
  EXPECT_EQ(count_of(game, Player_Dead_obj::static_class()), 0u);
  EXPECT_EQ(count_played(game, "PlayerDie_snd"), 0);
}

TEST(Bullet, FliesRightTenPixelsAFrameAndIsSweptAwayAtTheRunEnd) {
  TestGame game;
  game.global().bgspeed = 5;  // the world's scroll does not carry it
  auto* bullet = game->create<Bullet_obj>(100, 100);
  game.frames(3);
  EXPECT_DOUBLE_EQ(bullet->x, 130);
  // At 130 the bullet is far inside the view, so only the sweep at the run's end can explain its
  // removal.
  flarnwick::On_Level_End_scr(*game);
  EXPECT_FALSE(bullet->alive());
}

TEST(Bullet, AHitOnABlockRemovesBothWithAnExplosionAndNoPoints) {
  TestGame game;
  // Only the ids are kept, as both objects should be gone after one frame. The bullet starts 20
  // pixels left of the block, near enough to hit it at once.
  const engine::InstanceId block = game->create<Block_64x64_obj>(400, 300)->id();
  const engine::InstanceId bullet = game->create<Bullet_obj>(380, 300)->id();
  game.frames(1);
  EXPECT_FALSE(game->exists(block));
  EXPECT_FALSE(game->exists(bullet));
  EXPECT_GE(count_of(game, Explosion_obj::static_class()), 1u);
  EXPECT_EQ(count_played(game, "Explode_snd"), 1);
  EXPECT_EQ(game.global().player_score, 0);
}

TEST(Bullet, OneFarBeyondTheRightEdgeIsRemovedDuringTheRun) {
  testing_support::TestGame game;
  auto* bullet = game->create<flarnwick::Bullet_obj>(900, 300);
  engine::InstanceId id = bullet->id();
  engine::View v = game->view();
  int frames = 0;
  // The cap of 200 makes a bullet that is never removed fail the test instead of looping forever.
  while (game->exists(id) && frames < 200) {
    game.frames(1);
    ++frames;
  }
  EXPECT_FALSE(game->exists(id));
  // It flew 10 a frame; the step of frame 65 finds it at 1540, more than 512 beyond the right edge.
  ASSERT_EQ(v.x + v.w, 1024);
  // One step earlier the bullet is at 1530, still short of 1024 + 512 = 1536, so a count of 64
  // would mean a removal that came too early.
  EXPECT_EQ(frames, 65);
}
