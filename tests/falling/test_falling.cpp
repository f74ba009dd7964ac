/*
 * Checks how falling bombs and packets start, swing, land and get removed, and what they leave
 * behind in score, texts, effects and sounds. The tests build a fresh TestGame, place objects by
 * hand, and then either run frames or call an event handler directly. Running frames can destroy
 * objects, so those tests keep instance ids and look the objects up again instead of holding on to
 * pointers. Random fall speeds come from a seeded channel in the game's globals, which can be
 * replayed beside the game.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "game/channel.hpp"
#include "game/effects/effects.hpp"
#include "game/enemies/enemies.hpp"
#include "game/falling/falling.hpp"
#include "game/player/player.hpp"
#include "game/texts/texts.hpp"
#include "game/world/world_objects.hpp"
#include "support/game_fixture.hpp"

namespace {

using namespace flarnwick;
using testing_support::TestGame;

// Counts over everything played since the game was made, so a test can tell one explosion from two
// in the same frame.
long explosions_sounded(TestGame& game) {
  const auto& played = game->audio().played();
  return std::count(played.begin(), played.end(), std::string("Explode_snd"));
}

// A column of three blocks at x 500, its top block at y 408.
void column_of_three(TestGame& game) {
  // The blocks are made from the bottom up, 96 apart. The landing test depends on this order when
  // it names the blocks that are left.
  for (double y : {600.0, 504.0, 408.0}) game->create<Block_64x64_obj>(500, y);
}

TEST(FallingObjects, TheFallSpeedIsOneChannelDrawAlsoForAPacketRemovedAtBirth) {
  TestGame game;
  cr_channel_set_seed(game.global().c1, 551133);
  // A second channel with the same seed serves as a twin: drawing from it in step with the game
  // predicts the value the bomb must get.
  Channel expected = cr_channel_create(551133);
  auto* bomb = game->create<Dropping_Bomb_par>(300, -32);
  EXPECT_EQ(bomb->vspeed, cr_channel_random_range(expected, 1, 4));
  EXPECT_GE(bomb->vspeed, 1);
  EXPECT_LT(bomb->vspeed, 4);
  EXPECT_EQ(bomb->image_speed, 0.4);

  // A block already occupies the spot, so the packet is removed as it is created.
  game->create<Block_64x64_obj>(700, -32);
  auto* packet = game->create<Dropping_Packet_par>(700, -32);
  EXPECT_FALSE(packet->alive());
  // The twin makes the draw that the dead packet should have made. The channels then agree only if
  // the packet drew its speed before it was removed, which keeps later draws the same whether or
  // not a packet survives.
  cr_channel_random_range(expected, 1, 4);
  EXPECT_EQ(game.global().c1.value, expected.value);
}

TEST(FallingObjects, TheSwingTurnsBackOnePastTenAndTakesFortyFourFrames) {
  double angle = 0, left = 0;
  std::vector<double> angles;
  for (int k = 0; k < 100; ++k) {
    // Both arguments are changed in place and carry the swing from one step to the next: the angle
    // itself and the direction it is turning.
    swing_step(angle, left);
    angles.push_back(angle);
  }
  EXPECT_EQ(angles[0], -1);
  EXPECT_EQ(angles[10], -11);
  EXPECT_EQ(angles[11], -10);
  EXPECT_EQ(*std::max_element(angles.begin(), angles.end()), 11);
  EXPECT_EQ(*std::min_element(angles.begin(), angles.end()), -11);
  // Starting from 0, the angle reaches -11 at index 10, 11 at index 32 and -11 again at index 54.
  // That is 22 steps each way, so a full swing takes 44.
  for (std::size_t k = 10; k + 44 < angles.size(); ++k) EXPECT_EQ(angles[k], angles[k + 44]);
}

TEST(FallingObjects, TheFirstSwingComesOneFrameAfterCreation) {
  TestGame game;
  const engine::InstanceId bomb = game->create<Dropping_Bomb_par>(300, 0)->id();
  EXPECT_EQ(game->find<Dropping_Bomb_par>(bomb)->image_angle, 0);
  game.frames(1);
  ASSERT_TRUE(game->exists(bomb));
  EXPECT_EQ(game->find<Dropping_Bomb_par>(bomb)->image_angle, -1);
  game.frames(1);
  ASSERT_TRUE(game->exists(bomb));
  EXPECT_EQ(game->find<Dropping_Bomb_par>(bomb)->image_angle, -2);
}

struct DepthCase {
  double y;
  bool stays;
};

TEST(FallingObjects, OneBelowY720IsGoneAtTheNextSwing) {
  // The limit itself is still allowed: 720 stays and 720.5 goes.
  const DepthCase cases[] = {{720, true}, {719, true}, {720.5, false}, {900, false}};
  for (const DepthCase& c : cases) {
    TestGame game;
    auto* bomb = game->create<Dropping_Bomb_par>(300, c.y);
    auto* packet = game->create<Dropping_Packet_par>(600, c.y);
    // With its drawn speed an object at 720 would fall past the limit within the frame, so both
    // are held still to test the starting height alone.
    bomb->vspeed = packet->vspeed = 0;
    const engine::InstanceId bomb_id = bomb->id(), packet_id = packet->id();
    game.frames(1);
    EXPECT_EQ(game->exists(bomb_id), c.stays) << c.y;
    EXPECT_EQ(game->exists(packet_id), c.stays) << c.y;
  }
}

TEST(FallingObjects, ABombLandingOnAColumnTakesTheOneBlockItTouches) {
  TestGame game;
  column_of_three(game);
  const engine::InstanceId bomb = game->create<Dropping_Bomb_par>(500, 200)->id();
  // The cap on frames turns a bomb that never lands into a failed assertion instead of an endless
  // loop.
  for (int frame = 0; frame < 200 && game->exists(bomb); ++frame) game.frames(1);
  ASSERT_FALSE(game->exists(bomb));
  auto left = game->all(Block_64x64_obj::static_class());
  ASSERT_EQ(left.size(), 2u);
  // The remaining blocks come in creation order, bottom first. The one at 408, which the bomb met
  // first, is gone, and the blast did not reach the one below.
  EXPECT_EQ(left[0]->y, 600);
  EXPECT_EQ(left[1]->y, 504);
  EXPECT_EQ(game->all(Explosion_obj::static_class()).size(), 1u);
  EXPECT_EQ(explosions_sounded(game), 1);
  EXPECT_EQ(game.global().player_score, 0);
}

TEST(FallingObjects, APacketLandingOnAColumnLeavesItWholeAndSilent) {
  TestGame game;
  column_of_three(game);
  const engine::InstanceId packet = game->create<Dropping_Packet_par>(500, 200)->id();
  for (int frame = 0; frame < 200 && game->exists(packet); ++frame) game.frames(1);
  ASSERT_FALSE(game->exists(packet));
  EXPECT_EQ(game->all(Block_64x64_obj::static_class()).size(), 3u);
  // A packet that lands shows the same explosion object as a bomb, but plays no sound and breaks
  // no block.
  EXPECT_EQ(game->all(Explosion_obj::static_class()).size(), 1u);
  EXPECT_TRUE(game->audio().played().empty());
}

TEST(FallingObjects, AShotBombPaysAHundredTimesTheMultiplierBesideIt) {
  TestGame game;
  game.global().multiplier = 2.5;
  auto* bomb = game->create<Dropping_Bomb_par>(300, 200);
  // The handler is called directly, so no bullet is needed and no frame runs that could move the
  // bomb or its effects.
  bomb->on_user_event_0();
  EXPECT_FALSE(bomb->alive());
  // A multiplier of 2.5 pays 300 and not 250, so the reward comes in whole hundreds.
  EXPECT_EQ(game.global().player_score, 300);
  auto texts = game->all(Text_obj::static_class());
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(static_cast<Text_obj*>(texts[0])->mytxt, "300");
  // The text and the poof appear 32 right of and 20 below the bomb's position, so 300, 200 becomes
  // 332, 220.
  EXPECT_EQ(texts[0]->x, 332);
  EXPECT_EQ(texts[0]->y, 220);
  auto poofs = game->all(BRL_FX_Pickup_Poof_obj::static_class());
  ASSERT_EQ(poofs.size(), 1u);
  EXPECT_EQ(poofs[0]->x, 332);
  EXPECT_EQ(poofs[0]->y, 220);
  EXPECT_EQ(explosions_sounded(game), 1);
}

TEST(FallingObjects, ACollectedPacketPaysAndFreesABabyBird) {
  TestGame game;
  game.global().multiplier = 1;
  auto* packet = game->create<Dropping_Packet_par>(300, 200);
  packet->on_user_event_0();
  EXPECT_FALSE(packet->alive());
  EXPECT_EQ(game.global().player_score, 100);
  auto babies = game->all(Baby_Bird_obj::static_class());
  ASSERT_EQ(babies.size(), 1u);
  EXPECT_EQ(babies[0]->x, 332);
  EXPECT_EQ(babies[0]->y, 220);
  // The pickup sound has to be the last one played.
  EXPECT_EQ(game->audio().played().back(), "Pickup_snd");
}

TEST(FallingObjects, BulletsPassPacketsButHitBombs) {
  // Compares class ancestry without running a game: bombs descend from Collision_par, while
  // packets descend from Collectables_par and must stay out of the other branch.
  EXPECT_TRUE(Dropping_Bomb_par::static_class().is_a(Collision_par::static_class()));
  EXPECT_FALSE(Dropping_Packet_par::static_class().is_a(Collision_par::static_class()));
  EXPECT_TRUE(Dropping_Packet_par::static_class().is_a(Collectables_par::static_class()));
}

// The engine runs the collision handlers instance by instance in creation order: a bomb made
// before the bird has its touch handled first, one made after it is removed by the crash first.
TEST(FallingObjects, FlyingIntoABombSoundsTheExplosionOnceInEitherOrder) {
  for (bool bomb_first : {true, false}) {
    SCOPED_TRACE(bomb_first ? "bomb made first" : "bird made first");
    TestGame game;
    game.global().level_has_started = 1;
    game.global().multiplier = 1;
    Dropping_Bomb_par* bomb = nullptr;
    if (bomb_first) bomb = game->create<Dropping_Bomb_par>(300, 300);
    auto* bird = game->create<Player_obj>(300, 380);
    if (!bomb_first) bomb = game->create<Dropping_Bomb_par>(300, 300);
    // Makes sure the two already overlap, so the single frame below is enough for the crash and a
    // change in sprite sizes shows up here first.
    ASSERT_TRUE(bird->bounding_box().meets(bomb->bounding_box()));
    const engine::InstanceId bird_id = bird->id(), bomb_id = bomb->id();
    game.frames(1);
    EXPECT_FALSE(game->exists(bird_id));
    EXPECT_FALSE(game->exists(bomb_id));
    // Both the bomb's touch and the bird's crash could sound the explosion; whichever is handled
    // first, it must be heard once, and the crash earns no points.
    EXPECT_EQ(explosions_sounded(game), 1);
    EXPECT_EQ(game.global().player_score, 0);
  }
}

}  // namespace
