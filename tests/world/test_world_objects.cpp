/*
 * Checks the objects that fill the world: how they move and leave, what a destroyed hazard pays,
 * how blocks choose their look, when a newborn pickup gives way, and how long short-lived objects
 * last. Tests set the globals that matter, create an object at a known place, and then either run
 * a counted number of frames or call its user event directly. Objects that may be removed while
 * frames run are followed by id, since their pointers may no longer be used afterwards.
 */
#include <gtest/gtest.h>

#include "game/effects/effects.hpp"
#include "game/texts/texts.hpp"
#include "game/world/world_objects.hpp"
#include "support/game_fixture.hpp"
#include "world/world_test_support.hpp"

namespace {

using flarnwick::Bg_Cloud_obj;
using flarnwick::Block_64x64_obj;
using flarnwick::BRL_FX_Pickup_Poof_obj;
using flarnwick::Collision_par;
using flarnwick::Explosion_obj;
using flarnwick::Moving_par;
using flarnwick::Player_Dead_obj;
using flarnwick::Sparkle_obj;
using flarnwick::Text_obj;
using flarnwick::Trail_obj;
using testing_support::TestGame;
using world_test::frames_until_removed;
using world_test::Test_Pickup_obj;

// ---------------------------------------------------------------- world motion

struct MotionCase {
  // A speed in pixels a frame for ordinary objects, but a factor on the scroll speed for clouds.
  double myspeed;
  double bgspeed;
  double moved;  // pixels a frame, negative to the left
};

TEST(WorldMotion, OwnSpeedAndScrollSpeedAddUp) {
  // The scroll pulls everything to the left, so moved = myspeed - bgspeed: -3 - 5 = -8, and an
  // object going right at 2 against a scroll of 5 still ends up 3 to the left.
  const MotionCase cases[] = {
      {-3, 5, -8}, {-3, 0, -3}, {0, 0, 0}, {0, 5, -5}, {2, 5, -3},
  };
  for (const MotionCase& c : cases) {
    TestGame game;
    game.global().bgspeed = c.bgspeed;
    auto* thing = game->create<Moving_par>(500, 300);
    thing->myspeed = c.myspeed;
    game.frames(1);
    EXPECT_DOUBLE_EQ(thing->x, 500 + c.moved) << "own " << c.myspeed << ", scroll " << c.bgspeed;
    EXPECT_DOUBLE_EQ(thing->y, 300);
  }
}

TEST(WorldMotion, RemovedOnlyOnceBelowMinus256) {
  const struct {
    // The limit itself stays: only an x below -256 removes the object, so -256.5 goes and -256
    // does not.
    double x;
    bool stays;
  } cases[] = {{-256, true}, {-255, true}, {-256.5, false}, {-400, false}};
  for (const auto& c : cases) {
    TestGame game;
    // With no scroll the object is still at the x under test when its position is judged.
    game.global().bgspeed = 0;
    auto* thing = game->create<Moving_par>(c.x, 100);
    engine::InstanceId id = thing->id();
    game.frames(1);
    EXPECT_EQ(game->exists(id), c.stays) << "x " << c.x;
  }
}

TEST(WorldMotion, ACloudMovesByAFactorOfTheScrollSpeed) {
  // Here the two speeds multiply: 2.5 * 4 gives 10 pixels to the left. A cloud therefore stands
  // still when the scroll stops, whatever its factor.
  const MotionCase cases[] = {{2.5, 4, -10}, {2.5, 0, 0}, {1, 3, -3}};
  for (const MotionCase& c : cases) {
    TestGame game;
    game.global().bgspeed = c.bgspeed;
    auto* cloud = game->create<Bg_Cloud_obj>(500, 100);
    cloud->myspeed = c.myspeed;
    game.frames(1);
    EXPECT_NEAR(cloud->x, 500 + c.moved, 1e-9) << "factor " << c.myspeed;
  }
}

TEST(WorldMotion, ACloudTakesItsLooksFromTheEngineGenerator) {
  TestGame game;
  // The values are random, so fifty clouds are tried against the limits. The upper limits are
  // exclusive.
  for (int k = 0; k < 50; ++k) {
    auto* cloud = game->create<Bg_Cloud_obj>(500, 100);
    EXPECT_GE(cloud->myspeed, 1);
    EXPECT_LT(cloud->myspeed, 4);
    EXPECT_GE(cloud->depth, -100);
    EXPECT_LT(cloud->depth, 100);
    // The image is picked once at creation, and a speed of 0 keeps the cloud from animating
    // through the others.
    EXPECT_EQ(cloud->image_speed, 0);
    EXPECT_TRUE(cloud->image_index == 0 || cloud->image_index == 1 || cloud->image_index == 2);
    EXPECT_GE(cloud->scale, 0.9);
    EXPECT_LT(cloud->scale, 1.2);
    EXPECT_DOUBLE_EQ(cloud->image_xscale, cloud->scale);
    // The height follows the scale only by a tenth: a scale of 0.9 gives 1.09, so clouds differ
    // much more in width than in height.
    EXPECT_DOUBLE_EQ(cloud->image_yscale, 1 + cloud->scale / 10);
    EXPECT_GE(cloud->image_alpha, 0.5);
    EXPECT_LT(cloud->image_alpha, 0.9);
  }
}

// Being a Moving_par decides two things: the object drifts with the scroll, and the sweep at the
// end of a run removes it. Moving a class in or out of that base changes both.
TEST(WorldMotion, ClassesThatScrollWithTheWorld) {
  for (const engine::ClassInfo* cls :
       {&Block_64x64_obj::static_class(), &Explosion_obj::static_class(),
        &Sparkle_obj::static_class(), &Trail_obj::static_class(), &Player_Dead_obj::static_class(),
        &Bg_Cloud_obj::static_class()}) {
    EXPECT_TRUE(cls->is_a(Moving_par::static_class())) << cls->name;
  }
  EXPECT_TRUE(Block_64x64_obj::static_class().is_a(Collision_par::static_class()));
  // Texts and pickup poofs stay where they were made and outlive the sweep, so they must not
  // derive from it.
  EXPECT_FALSE(Text_obj::static_class().is_a(Moving_par::static_class()));
  EXPECT_FALSE(BRL_FX_Pickup_Poof_obj::static_class().is_a(Moving_par::static_class()));
}

// ---------------------------------------------------------------- hazard activation

TEST(HazardActivation, PaysPointsTimesTheMultiplierRoundedUp) {
  const struct {
    int myscore;
    double multiplier;
    double award;
  } cases[] = {
      {150, 1.2, 300}, {150, 1, 150}, {150, 2.5, 450}, {100, 3, 300}, {50, 1.00000001, 50},
  };
  for (const auto& c : cases) {
    TestGame game;
    game.global().multiplier = c.multiplier;
    // Starting above zero shows that the award is added to the score and does not replace it.
    game.global().player_score = 1000;
    auto* hazard = game->create<Collision_par>(400, 200);
    hazard->myscore = c.myscore;
    // Called directly, with no frame run before the checks, so the object has not moved and the
    // text and poof must stand exactly where it was.
    hazard->on_user_event_0();
    EXPECT_FALSE(hazard->alive());
    EXPECT_DOUBLE_EQ(game.global().player_score, 1000 + c.award) << c.multiplier;
    auto* text = game->first<Text_obj>();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->mytxt, engine::number_text(c.award));
    EXPECT_DOUBLE_EQ(text->scale, 1);
    EXPECT_DOUBLE_EQ(text->x, 400);
    EXPECT_DOUBLE_EQ(text->y, 200);
    auto* poof = game->first<BRL_FX_Pickup_Poof_obj>();
    ASSERT_NE(poof, nullptr);
    EXPECT_DOUBLE_EQ(poof->x, 400);
    EXPECT_TRUE(game->sound_playing("EnemyDie_snd"));
  }
}

TEST(HazardActivation, AHazardWorthNothingOnlyPoofsAndGoes) {
  TestGame game;
  // A high multiplier makes sure that it is the hazard's own worth of 0 that suppresses the text,
  // the points and the sound.
  game.global().multiplier = 3;
  auto* hazard = game->create<Collision_par>(400, 200);
  hazard->on_user_event_0();
  EXPECT_FALSE(hazard->alive());
  EXPECT_DOUBLE_EQ(game.global().player_score, 0);
  EXPECT_FALSE(game->exists<Text_obj>());
  EXPECT_TRUE(game->exists<BRL_FX_Pickup_Poof_obj>());
  EXPECT_FALSE(game->sound_playing("EnemyDie_snd"));
}

TEST(HazardActivation, AShotBlockExplodesWithoutPoints) {
  TestGame game;
  game.global().multiplier = 2;
  auto* block = game->create<Block_64x64_obj>(400, 200);
  block->on_user_event_0();
  EXPECT_FALSE(block->alive());
  EXPECT_DOUBLE_EQ(game.global().player_score, 0);
  EXPECT_FALSE(game->exists<Text_obj>());
  EXPECT_TRUE(game->exists<BRL_FX_Pickup_Poof_obj>());
  // A block has a sound of its own, and being worth nothing it does not add the one for paid
  // points.
  EXPECT_TRUE(game->sound_playing("Explode_snd"));
  EXPECT_FALSE(game->sound_playing("EnemyDie_snd"));
}

TEST(HazardActivation, SoundsStayQuietWithSoundEffectsOff) {
  TestGame game;
  game.global().soundfx_enabled = 0;
  game.global().multiplier = 1;
  auto* block = game->create<Block_64x64_obj>(400, 200);
  // Giving the block a worth makes it due both sounds, the explosion and the one for points, so
  // the setting is tested on both at once. The points are still paid.
  block->myscore = 10;
  block->on_user_event_0();
  EXPECT_DOUBLE_EQ(game.global().player_score, 10);
  EXPECT_FALSE(game->sound_playing("Explode_snd"));
  EXPECT_FALSE(game->sound_playing("EnemyDie_snd"));
}

// ---------------------------------------------------------------- blocks

TEST(Blocks, LookFollowsTheLevelTheBlockWasMadeIn) {
  // Indexed by level - 1. The order after level 5 is no simple cycle (level 6 goes back to the
  // second look and level 9 to the first), so it is spelled out.
  const char* expected[] = {"Block_1_96x96_spr", "Block_2_96x96_spr", "Block_3_96x96_spr",
                            "Block_4_96x96_spr", "Block_5_96x96_spr", "Block_2_96x96_spr",
                            "Block_3_96x96_spr", "Block_4_96x96_spr", "Block_1_96x96_spr",
                            "Block_5_96x96_spr"};
  TestGame game;
  for (int level = 1; level <= 10; ++level) {
    game.global().level_on = level;
    auto* block = game->create<Block_64x64_obj>(400, 200);
    EXPECT_TRUE(block->has_sprite(expected[level - 1])) << "level " << level;
    EXPECT_EQ(block->image_speed, 0);
    EXPECT_EQ(block->myscore, 0);
  }
}

TEST(Blocks, KeepTheirLookWhenTheLevelChanges) {
  TestGame game;
  game.global().level_on = 5;
  auto* block = game->create<Block_64x64_obj>(400, 200);
  // A block made now would get the second look. The existing one must keep the fifth, because the
  // look is chosen only at creation.
  game.global().level_on = 6;
  game.frames(3);
  EXPECT_TRUE(block->has_sprite("Block_5_96x96_spr"));
  EXPECT_DOUBLE_EQ(block->image_index, 0);
}

// ---------------------------------------------------------------- pickup birth test

// A block at (500, 500) has the box 452..548 both ways; a pickup's square reaches 32 px around it;
// the test pickup's box is 474..526 when placed at (500, 500).
TEST(PickupBirth, RemovedWhenItsSquareMeetsABoundingBox) {
  // The area tested is the newcomer's 64 pixel square, which is larger than its own 52 pixel box,
  // while the neighbour counts with its box. Edges that only touch are no overlap. The row without
  // a neighbour shows that a pickup does not find itself.
  const struct {
    const char* neighbour;  // "block" or "pickup"
    double x, y;            // where the new pickup is born
    bool removed;
  } cases[] = {
      {"block", 579, 500, true},   // square 547..611 meets the box ending at 548
      {"block", 580, 500, false},  // square 548..612 only touches it
      {"block", 500, 420, false},  // square 388..452 ends where the box begins
      {"block", 500, 421, true},   {"pickup", 557, 500, true},  // square 525..589 meets the box
                                                                // ending at 526
      {"pickup", 558, 500, false}, {"pickup", 500, 500, true}, {"none", 500, 500, false},
  };
  for (const auto& c : cases) {
    TestGame game;
    std::string neighbour = c.neighbour;
    if (neighbour == "block") game->create<Block_64x64_obj>(500, 500);
    if (neighbour == "pickup") game->create<Test_Pickup_obj>(500, 500);
    auto* pickup = game->create<Test_Pickup_obj>(c.x, c.y);
    EXPECT_EQ(!pickup->alive(), c.removed) << c.neighbour << " at " << c.x << "," << c.y;
    // The removal happens inside the base create handler, and the derived handler still carries on
    // after it. Code there must therefore cope with an instance that is already removed.
    EXPECT_TRUE(pickup->create_finished) << "the create handler runs to its end";
  }
}

TEST(PickupBirth, ARemovedPickupIsNeverDrawn) {
  TestGame game;
  game->create<Block_64x64_obj>(500, 500);
  auto* pickup = game->create<Test_Pickup_obj>(510, 500);
  // Noted before the frame runs, because the pickup may be freed by then.
  const engine::Sprite* coin = pickup->sprite_index;
  game.frames(1);
  for (const engine::DrawCall& call : game->draw_record()) {
    EXPECT_FALSE(call.kind == engine::DrawCall::Kind::sprite && call.sprite == coin);
  }
}

// ---------------------------------------------------------------- pickup pattern

TEST(PickupPattern, ATouchedPickupIsCollectedTenFramesLater) {
  const struct {
    int touch_frames;  // frames in which the player touches it
  } cases[] = {{1}, {3}, {10}};
  for (const auto& c : cases) {
    TestGame game;
    int activations = 0;
    auto* pickup = game->create<Test_Pickup_obj>(500, 300);
    // The count is kept outside the pickup, since its own counter goes away with it.
    pickup->activation_count = &activations;
    const engine::InstanceId id = pickup->id();
    int collected_in = 0;
    // Two frames more than needed, so a late collection is reported with its real frame and one
    // that never comes leaves 0.
    for (int frame = 1; frame <= 12 && collected_in == 0; ++frame) {
      if (auto* touched = game->find<Test_Pickup_obj>(id); touched && frame <= c.touch_frames) {
        // Stands in for the player's touch, which arms this timer. Arming it again in later frames
        // must neither restart nor speed up the collection, so 1, 3 and 10 touching frames all end
        // in frame 10.
        touched->set_timer(1, 1);
      }
      game.frames(1);
      if (!game->exists(id)) collected_in = frame;
      if (frame == 5 && collected_in == 0) {
        // Half of the ten frames are over, and the pickup has shrunk to half its size.
        EXPECT_NEAR(game->find<Test_Pickup_obj>(id)->image_xscale, 0.5, 1e-9);
      }
    }
    EXPECT_EQ(collected_in, 10) << c.touch_frames << " touching frames";
    EXPECT_EQ(activations, 1);
  }
}

// ---------------------------------------------------------------- lifetimes

TEST(Lifetimes, SparklesTrailPuffsAndExplosions) {
  const struct {
    const engine::ClassInfo* cls;
    int removed_in_frame;
  } cases[] = {
      {&Sparkle_obj::static_class(), 28},
      {&Trail_obj::static_class(), 100},
      // The step of frame 50 is the first to see the frame index at 4.9 (49 advances of 0.1).
      {&Explosion_obj::static_class(), 50},
  };
  for (const auto& c : cases) {
    TestGame game;
    engine::Instance* thing = game->create(*c.cls, 500, 300);
    // An object that never goes makes the helper return 0, which matches no row and so fails.
    EXPECT_EQ(frames_until_removed(game, thing->id()), c.removed_in_frame) << c.cls->name;
  }
}

TEST(Lifetimes, AnExplosionGoesWhenItsFrameIndexReaches4Point9) {
  TestGame game;
  auto* explosion = game->create<Explosion_obj>(500, 300);
  EXPECT_DOUBLE_EQ(explosion->image_speed, 0.1);
  const engine::InstanceId id = explosion->id();
  // After 49 advances the index is at 4.9 but the explosion is still there: its step looks at the
  // index before the frame advances it, so the removal comes one frame later.
  game.frames(49);
  explosion = game->find<Explosion_obj>(id);
  ASSERT_NE(explosion, nullptr);
  EXPECT_NEAR(explosion->image_index, 4.9, 1e-9);
  game.frames(1);
  EXPECT_FALSE(game->exists(id));
}

TEST(Lifetimes, TrailPuffsShrinkAndFade) {
  TestGame game;
  auto* puff = game->create<Trail_obj>(500, 300);
  // Size and opacity each lose 0.01 a frame, so halfway through the puff's 100 frames all three
  // stand at 0.5.
  game.frames(50);
  EXPECT_NEAR(puff->image_xscale, 0.5, 1e-9);
  EXPECT_NEAR(puff->image_yscale, 0.5, 1e-9);
  EXPECT_NEAR(puff->image_alpha, 0.5, 1e-9);
}

TEST(Lifetimes, ADeadBirdAnimatesAndDriftsWithTheWorld) {
  TestGame game;
  game.global().bgspeed = 4;
  auto* bird = game->create<Player_Dead_obj>(500, 300);
  EXPECT_DOUBLE_EQ(bird->image_speed, 0.1);
  const engine::InstanceId id = bird->id();
  game.frames(10);
  bird = game->find<Player_Dead_obj>(id);
  ASSERT_NE(bird, nullptr);
  // Ten frames at a scroll of 4: 500 - 40 = 460. The bird has no speed of its own here.
  EXPECT_DOUBLE_EQ(bird->x, 460);
}

}  // namespace
