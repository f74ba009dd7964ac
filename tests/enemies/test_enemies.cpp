/*
 * Steps a real game a frame at a time and checks how the flying hazards move, what a shot at them
 * pays, and how the two homing kinds behave. Each test, or each table row inside one, builds its
 * own TestGame, sets the globals it needs, creates instances and then runs frames or calls an
 * event directly. The kKinds table drives both the movement and the points tests. Where a chaser
 * is created, a Player_obj is created first, because the chaser reads the bird as it arrives.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "game/effects/effects.hpp"
#include "game/enemies/enemies.hpp"
#include "game/player/player.hpp"
#include "game/texts/texts.hpp"
#include "game/world/world_objects.hpp"
#include "support/game_fixture.hpp"

namespace {

using namespace flarnwick;
using testing_support::TestGame;

// One row gives the shift expected after a single frame and the pay for a shot. A negative pay
// makes the points test skip the row, while 0 is a real expectation: the hazard must pay nothing.
struct KindCase {
  const engine::ClassInfo& cls;
  double dx_at_speed_4;  // pixels a frame, negative to the left
  double dy;
  double points_at_1;  // shot at multiplier 1; -1: not a hazard
};

// The dx values include the scroll of 4, so -5 means 1 pixel of own speed, -7 means 3 and -12
// means 8. The movement test passes over the chaser's row, so its dx is never compared.
const KindCase kKinds[] = {
    {Enemy_1_obj::static_class(), -5, 0, 100},
    {Enemy_2_obj::static_class(), -7, 0, 150},
    {Enemy_3_obj::static_class(), -7, 0, 200},  // with no bird about it does not home
    {Missile_obj::static_class(), -12, 0, 100},
    {Kill_Player_obj::static_class(), -4, 0, 100},
    {Kill_player_moving_obj::static_class(), -4, 0, 0},
    {Baby_Bird_obj::static_class(), -6, -1, -1},
};

TEST(Enemies, EachKindMovesByItsOwnSpeedPlusTheScroll) {
  for (const KindCase& c : kKinds) {
    // Kinds are told apart by the address of their class record, not by name.
    if (&c.cls == &Kill_player_moving_obj::static_class()) continue;  // homes instead
    SCOPED_TRACE(c.cls.name);
    TestGame game;
    game.global().bgspeed = 4;
    engine::Instance* hazard = game->create(c.cls, 500, 300);
    game.frames(1);
    EXPECT_NEAR(hazard->x, 500 + c.dx_at_speed_4, 1e-9);
    EXPECT_NEAR(hazard->y, 300 + c.dy, 1e-9);
  }
}

// With no scroll only the hazard's own speed is left: 0 for the standing one, 1 to the left for
// the slow one.
TEST(Enemies, AtScrollSpeedZeroTheStandingHazardStandsAndTheSlowEnemyDrifts) {
  TestGame game;
  game.global().bgspeed = 0;
  engine::Instance* standing = game->create<Kill_Player_obj>(500, 300);
  engine::Instance* slow = game->create<Enemy_1_obj>(500, 400);
  game.frames(1);
  EXPECT_EQ(standing->x, 500);
  EXPECT_EQ(slow->x, 499);
}

TEST(Enemies, AShotHazardPaysItsPointsTimesTheMultiplierRoundedUp) {
  for (const KindCase& c : kKinds) {
    if (c.points_at_1 < 0) continue;
    // The multiplier itself is rounded up before it is applied: at 1.01 a 100-point enemy pays
    // 200, not 101.
    for (double multiplier : {1.0, 1.01}) {
      SCOPED_TRACE(c.cls.name + " at " + std::to_string(multiplier));
      TestGame game;
      game->create<Player_obj>(100, 400);  // the chaser's creation reads the bird
      game.global().multiplier = multiplier;
      engine::Instance* hazard = game->create(c.cls, 500, 300);
      // Counted after creation, since the chaser brings a warning text of its own; only a text
      // added by the shot may raise the number.
      const std::size_t texts = game->all(Text_obj::static_class()).size();
      hazard->on_user_event_0();
      const double expected = c.points_at_1 * (multiplier > 1 ? 2 : 1);
      EXPECT_EQ(game.global().player_score, expected);
      EXPECT_FALSE(hazard->alive());
      EXPECT_EQ(game->all(Text_obj::static_class()).size(), texts + (expected > 0 ? 1 : 0));
    }
  }
}

// Only the class ancestry is checked here; no frame runs.
TEST(Enemies, TheBabyBirdIsHarmlessSceneryThatBulletsPass) {
  TestGame game;
  engine::Instance* baby = game->create<Baby_Bird_obj>(500, 300);
  EXPECT_TRUE(baby->is_a<Moving_par>());
  EXPECT_FALSE(baby->is_a<Collision_par>());
  EXPECT_FALSE(baby->is_a<Collectables_par>());
}

TEST(Enemies, TheHomingEnemyFliesAtTheBirdUntilItHasPassedIt) {
  TestGame game;
  game.global().bgspeed = 4;
  Player_obj* bird = game->create<Player_obj>(300, 480);
  // Level with the point 80 above the bird, far to its right: straight left at 7.
  engine::Instance* enemy = game->create<Enemy_3_obj>(900, 400);
  game.frames(1);
  EXPECT_NEAR(enemy->x, 893, 1e-9);
  EXPECT_NEAR(enemy->y, 400, 1e-9);

  // Above and right of the bird: 7 pixels a frame along the line to the aim point.
  enemy->x = 600;
  // The aim point is (300, 400), so the way there is 300 left and 400 down, 500 in all. A step of
  // 7 along it is 4.2 left and 5.6 down.
  enemy->y = 0;
  game.frames(1);
  const double distance = std::hypot(enemy->x - 600, enemy->y - 0);
  EXPECT_NEAR(distance, 7, 1e-9);
  EXPECT_NEAR(enemy->vspeed / enemy->hspeed, (400.0 - 0) / (300.0 - 600), 1e-9);
  const double drift = enemy->vspeed;

  // Past the line 64 left of the bird: the world motion again, and the last homing drift.
  enemy->x = bird->x - 64;
  game.frames(1);
  EXPECT_NEAR(enemy->hspeed, -7, 1e-9);
  EXPECT_NEAR(enemy->vspeed, drift, 1e-9);
}

struct ScaleCase {
  double bgspeed;
  double scale;
};

// Up to speed 1 the scale stays 1, above that it is 1 / bgspeed, so 2 gives 0.5. The cases stay
// below 4, where the chaser would remove itself.
TEST(Chaser, ItsSizeFallsAsTheScrollSpeedsUp) {
  const ScaleCase cases[] = {{0, 1}, {0.5, 1}, {1, 1}, {2, 0.5}, {3, 1.0 / 3}, {3.5, 1 / 3.5}};
  for (const ScaleCase& c : cases) {
    EXPECT_DOUBLE_EQ(chaser_scale(c.bgspeed), c.scale) << c.bgspeed;
    TestGame game;
    game->create<Player_obj>(300, 400);
    game.global().bgspeed = c.bgspeed;
    // The id is kept instead of the pointer, so a chaser that vanished during the frame shows up
    // as a null from find.
    const engine::InstanceId chaser_id = game->create<Kill_player_moving_obj>(-128, 320)->id();
    game.frames(1);
    const engine::Instance* chaser = game->find(chaser_id);
    ASSERT_NE(chaser, nullptr) << c.bgspeed;
    EXPECT_DOUBLE_EQ(chaser->image_xscale, c.scale) << c.bgspeed;
    EXPECT_DOUBLE_EQ(chaser->image_yscale, c.scale) << c.bgspeed;
  }
}

TEST(Chaser, ItGivesUpWithAnExplosionOnceTheScrollReachesFour) {
  TestGame game;
  game->create<Player_obj>(300, 400);
  game.global().bgspeed = 4;
  const engine::InstanceId chaser = game->create<Kill_player_moving_obj>(-128, 320)->id();
  game.frames(1);
  EXPECT_FALSE(game->exists(chaser));
  EXPECT_EQ(game->all(Explosion_obj::static_class()).size(), 1u);
}

// The chaser starts at y 320, level with the point 80 above the bird at 400, so its whole step of
// 3 goes to the right.
TEST(Chaser, ItHomesOnTheBirdAtThreePixelsAFrame) {
  TestGame game;
  game->create<Player_obj>(300, 400);
  game.global().bgspeed = 2;
  engine::Instance* chaser = game->create<Kill_player_moving_obj>(0, 320);
  game.frames(1);
  EXPECT_NEAR(chaser->x, 3, 1e-9);
  EXPECT_NEAR(chaser->y, 320, 1e-9);
}

TEST(Chaser, ItsArrivalWarnsBelowTheBirdAndEveryRemovalExplodes) {
  TestGame game;
  game->create<Player_obj>(300, 400);
  engine::Instance* chaser = game->create<Kill_player_moving_obj>(-128, 320);
  auto texts = game->all(Text_obj::static_class());
  ASSERT_EQ(texts.size(), 1u);
  auto* warning = static_cast<Text_obj*>(texts[0]);
  EXPECT_EQ(warning->mytxt, "Keep moving!");
  EXPECT_EQ(warning->x, 300);
  EXPECT_EQ(warning->y, 464);
  EXPECT_EQ(warning->scale, 1);

  // No frame runs: the explosion must exist as soon as remove returns, at the chaser's own place.
  chaser->remove();
  auto explosions = game->all(Explosion_obj::static_class());
  ASSERT_EQ(explosions.size(), 1u);
  EXPECT_EQ(explosions[0]->x, -128);
  EXPECT_EQ(explosions[0]->y, 320);
}

// A multiplier of 3 shows that nothing stays nothing. The shot leaves a poof, and the removal it
// causes adds the usual explosion.
TEST(Chaser, AShotChaserPaysNothing) {
  TestGame game;
  game->create<Player_obj>(300, 400);
  game.global().multiplier = 3;
  engine::Instance* chaser = game->create<Kill_player_moving_obj>(-128, 320);
  chaser->on_user_event_0();
  EXPECT_EQ(game.global().player_score, 0);
  EXPECT_EQ(game->all(Text_obj::static_class()).size(), 1u);  // the warning alone
  EXPECT_EQ(game->all(BRL_FX_Pickup_Poof_obj::static_class()).size(), 1u);
  EXPECT_EQ(game->all(Explosion_obj::static_class()).size(), 1u);
}

}  // namespace
