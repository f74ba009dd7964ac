/*
 * Follows particle effects from creation to removal. The tests create them at 300, 300 in a fresh
 * game with one plain room, run a number of frames and read the particles back through the
 * effect's system id, ps0. An effect sets up its system, types and emitters when it is created,
 * and its timers then start and stop the emission. After the stop it stays until its longest-lived
 * particle must be gone, then removes itself and its system. Ids needed after that have to be
 * copied first, because the effect that held them no longer exists.
 */
#include <gtest/gtest.h>

#include "game/effects/effects.hpp"
#include "support/game_fixture.hpp"
#include "world/world_test_support.hpp"

namespace {

using flarnwick::BRL_FX_Big_pickup;
using flarnwick::BRL_FX_Pickup_Poof_obj;
using flarnwick::BRL_FX_Sparkle_obj;
using flarnwick::FX_par;
using testing_support::TestGame;
using world_test::frames_until_removed;

std::size_t particles_of(TestGame& game, const FX_par& effect) {
  return game->particles().particle_count(effect.ps0);
}

TEST(Effects, EachEffectIsMadeAsItsTableSays) {
  const struct {
    const engine::ClassInfo* cls;
    double effect_scale;
    std::size_t emitters, types;
    int maximum_life;
    int stop_timer;  // -1: never armed
  } cases[] = {
      {&BRL_FX_Big_pickup::static_class(), 1, 4, 4, 60, 120},
      {&BRL_FX_Sparkle_obj::static_class(), 0.5, 3, 3, 60, -1},
      {&BRL_FX_Pickup_Poof_obj::static_class(), 1, 1, 1, 76, 15},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cls->name);
    TestGame game;
    // Creating by class info doesn't give the concrete type, so the cast relies on the table
    // listing only classes derived from FX_par.
    auto* effect = static_cast<FX_par*>(game->create(*c.cls, 300, 300));
    EXPECT_DOUBLE_EQ(effect->effect_scale, c.effect_scale);
    EXPECT_EQ(effect->em.size(), c.emitters);
    EXPECT_EQ(effect->pt.size(), c.types);
    EXPECT_EQ(effect->pt_maximum_life, c.maximum_life);
    EXPECT_EQ(effect->stop, 0);
    EXPECT_EQ(effect->timer(0), 1);
    // Fixes when the emission ends, in ticks from creation; the removal test builds its sums on
    // the same 120 and 15.
    EXPECT_EQ(effect->timer(1), c.stop_timer);
    EXPECT_TRUE(game->particles().system_exists(effect->ps0));
    auto systems = game->particles().systems_of(game->room_index());
    // Stops the test here if there is no system, since the next line reads the first one.
    ASSERT_EQ(systems.size(), 1u);
    EXPECT_DOUBLE_EQ(systems[0].second, -1000);
  }
}

TEST(Effects, ParticleTypesTakeTheEffectScale) {
  TestGame game;
  // The sparkle is used because its effect scale is 0.5; with a scale of 1, a type that ignored
  // the scale would look the same.
  auto* sparkle = game->create<BRL_FX_Sparkle_obj>(300, 300);
  const auto& pt1 = game->particles().type(sparkle->pt[1]);
  EXPECT_DOUBLE_EQ(pt1.size_min, 0.18);
  EXPECT_DOUBLE_EQ(pt1.size_max, 0.5);
  EXPECT_DOUBLE_EQ(pt1.size_incr, -0.01);
  EXPECT_DOUBLE_EQ(pt1.scale_x, 0.5);
  EXPECT_DOUBLE_EQ(pt1.scale_y, 0.5);
  EXPECT_DOUBLE_EQ(pt1.orientation_incr, -2);
  EXPECT_DOUBLE_EQ(pt1.speed_min, 3.7);  // speeds are not scaled
  EXPECT_EQ(pt1.blend, engine::Blend::additive);
  EXPECT_EQ(pt1.sprite, game->sprite("FX_Particle_E_spr"));

  auto* poof = game->create<BRL_FX_Pickup_Poof_obj>(300, 300);
  const auto& pt0 = game->particles().type(poof->pt[0]);
  EXPECT_EQ(pt0.life_min, 20);
  EXPECT_EQ(pt0.life_max, 76);
  EXPECT_DOUBLE_EQ(pt0.gravity, 0.1);
  // Gravity at 270 degrees pulls down against a launch between 76 and 105 degrees, which is
  // upwards. The rectangle test relies on this for its tight lower limit.
  EXPECT_DOUBLE_EQ(pt0.gravity_direction, 270);
  EXPECT_DOUBLE_EQ(pt0.direction_min, 76);
  EXPECT_DOUBLE_EQ(pt0.direction_max, 105);
  EXPECT_FALSE(pt0.orientation_relative);
  EXPECT_EQ(pt0.blend, engine::Blend::normal);
  EXPECT_DOUBLE_EQ(pt0.alpha[0], 0.3);
  EXPECT_EQ(pt0.colour[1], engine::kWhite);
}

TEST(Effects, EmitTheirParticlesEveryTick) {
  const struct {
    const engine::ClassInfo* cls;
    // The first two emit steadily, 6 and 5 a tick, so five ticks give 30 and 25. The poof bursts
    // once: its 2 particles live at least 20 ticks and are still the only ones after five.
    std::size_t after_one_tick, after_five_ticks;
  } cases[] = {
      {&BRL_FX_Big_pickup::static_class(), 6, 30},
      {&BRL_FX_Sparkle_obj::static_class(), 5, 25},
      {&BRL_FX_Pickup_Poof_obj::static_class(), 2, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cls->name);
    TestGame game;
    auto* effect = static_cast<FX_par*>(game->create(*c.cls, 300, 300));
    game.frames(1);
    EXPECT_EQ(particles_of(game, *effect), c.after_one_tick);
    game.frames(4);
    EXPECT_EQ(particles_of(game, *effect), c.after_five_ticks);
  }
}

TEST(Effects, StopAndRemoveThemselvesWithTheirParticles) {
  const struct {
    const engine::ClassInfo* cls;
    // The poof goes in frame 15 + 1 + 76 = 92 and the big pickup in frame 120 + 1 + 60 = 181.
    int removed_in_frame;  // stop time + the tick that sees it + the longest life
  } cases[] = {
      {&BRL_FX_Pickup_Poof_obj::static_class(), 15 + 1 + 76},
      {&BRL_FX_Big_pickup::static_class(), 120 + 1 + 60},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cls->name);
    TestGame game;
    auto* effect = static_cast<FX_par*>(game->create(*c.cls, 300, 300));
    // Copied now, because the effect can't be read once it has removed itself.
    FX_par::Id system = effect->ps0;
    EXPECT_EQ(frames_until_removed(game, effect->id()), c.removed_in_frame);
    EXPECT_FALSE(game->particles().system_exists(system));
  }
}

TEST(Effects, TheSparkleNeverStopsAndItsRemovalTakesEveryParticle) {
  TestGame game;
  auto* sparkle = game->create<BRL_FX_Sparkle_obj>(300, 300);
  FX_par::Id system = sparkle->ps0;
  std::vector<FX_par::Id> types = sparkle->pt;
  const engine::InstanceId id = sparkle->id();
  // Far longer than the longest particle life of 60, so the first particles are long gone. At 5 a
  // tick no more than about 300 can be alive at once, and a count above 200 shows that emission
  // still goes on.
  game.frames(400);
  // Looked up again by id, so that an effect which had removed itself gives a null pointer here
  // and not a stale one.
  sparkle = game->find<BRL_FX_Sparkle_obj>(id);
  ASSERT_NE(sparkle, nullptr);
  EXPECT_EQ(sparkle->stop, 0);
  EXPECT_GT(game->particles().particle_count(system), 200u);
  sparkle->remove();
  // No frame runs in between: the removal itself must free the system and its types.
  EXPECT_FALSE(game->particles().system_exists(system));
  for (FX_par::Id t : types) EXPECT_FALSE(game->particles().type_exists(t));
}

TEST(Effects, TwoPoofsAtOnePointBurstIndependently) {
  TestGame game;
  auto* a = game->create<BRL_FX_Pickup_Poof_obj>(300, 300);
  auto* b = game->create<BRL_FX_Pickup_Poof_obj>(300, 300);
  EXPECT_NE(a->ps0, b->ps0);
  game.frames(1);
  const auto& pa = game->particles().system_particles(a->ps0);
  const auto& pb = game->particles().system_particles(b->ps0);
  ASSERT_EQ(pa.size(), 2u);
  ASSERT_EQ(pb.size(), 2u);
  // Both bursts start from the same point in the same frame, so different positions show that each
  // takes its own random values.
  EXPECT_NE(pa[0].x, pb[0].x);
}

TEST(Effects, ThePoofBurstsInsideItsRectangle) {
  TestGame game;
  auto* poof = game->create<BRL_FX_Pickup_Poof_obj>(300, 300);
  game.frames(1);
  for (const auto& p : game->particles().system_particles(poof->ps0)) {
    // Born within x - 20 .. x + 18, y - 20 .. y + 17, then one frame of motion (at most 6.06 px
    // and gravity 0.1).
    EXPECT_GE(p.x, 300 - 20 - 7);
    // The 7 is the 6.06 px of motion and the 0.1 of gravity, rounded up: 325 at most on this side.
    EXPECT_LE(p.x, 300 + 18 + 7);
    EXPECT_GE(p.y, 300 - 20 - 7);
    // Only 1 px here, because the particles are launched upwards and gravity alone moves them down
    // in the first frame.
    EXPECT_LE(p.y, 300 + 17 + 1);
  }
}

}  // namespace
