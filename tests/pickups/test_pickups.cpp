/*
 * Checks pickups from their creation to their reward: how a random draw sets tier and look, what
 * collecting one pays and shows, and how long rapid fire lasts. Apart from the plain table of
 * bounds, the tests create objects in a TestGame and either call on_user_event_0() to collect at
 * once or run an exact number of frames. Tests of the random draws keep a second Channel with the
 * same seed and advance it by hand, in the order in which the game creates its objects. A missing
 * or extra draw then shows as a difference between the two channel values.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/channel.hpp"
#include "game/effects/effects.hpp"
#include "game/pickups/bonus.hpp"
#include "game/pickups/coins_diamonds.hpp"
#include "game/pickups/pickup_tiers.hpp"
#include "game/player/player.hpp"
#include "game/texts/texts.hpp"
#include "game/world/world_objects.hpp"
#include "support/game_fixture.hpp"

namespace {

using namespace flarnwick;
using testing_support::TestGame;

// ---------------------------------------------------------------- tiers

struct TierCase {
  // r is the drawn number; the other fields are the tiers expected from the four bound tables,
  // counted from 1.
  double r;
  int coin, diamond, bonus, rapid_fire;
};

// The rows sit on a bound and just past it: 80 still gives coin tier 1, while 80.5 gives 2. A draw
// of 95.5 has passed both 90 and 95 in the diamond table, and the later one decides, so the tier
// is 3.
TEST(PickupTiers, EachBoundIsStrictAndTheLastPassedWins) {
  const TierCase cases[] = {
      {1, 1, 1, 1, 1},      {50, 1, 1, 1, 1},   {80, 1, 1, 1, 1}, {80.5, 2, 1, 1, 1},
      {90, 2, 1, 1, 1},     {90.5, 2, 2, 1, 2}, {95, 2, 2, 1, 2}, {95.5, 2, 3, 2, 3},
      {98, 2, 3, 2, 3},     {98.5, 2, 3, 3, 3}, {99, 2, 3, 3, 3}, {99.5, 2, 4, 3, 4},
      {99.999, 2, 4, 3, 4},
  };
  for (const TierCase& c : cases) {
    EXPECT_EQ(tier_of(kCoinTierBounds, c.r), c.coin) << c.r;
    EXPECT_EQ(tier_of(kDiamondTierBounds, c.r), c.diamond) << c.r;
    EXPECT_EQ(tier_of(kBonusLookBounds, c.r), c.bonus) << c.r;
    EXPECT_EQ(tier_of(kRapidFireLookBounds, c.r), c.rapid_fire) << c.r;
  }
}

TEST(PickupTiers, ACoinOrDiamondTakesItsTierFromOneChannelDraw) {
  // tiers_seen is indexed by tier, 1 to 4, so slot 0 stays unused.
  int gold = 0, tiers_seen[5] = {};
  TestGame game;
  for (double seed = 1; seed <= 400; ++seed) {
    // Clears what the previous seed left, since the next objects are created at the same
    // coordinates.
    game->remove_all<Collectables_par>();
    cr_channel_set_seed(game.global().c1, seed);
    // The mirror starts from the seed just given to the game's channel, so from here on both must
    // yield the same numbers.
    Channel expected = cr_channel_create(seed);

    auto* coin = game->create<Coin_obj>(300, 300);
    // The coin made its draw inside create(), and this repeats it on the mirror. Coin and diamond
    // share one channel, so swapping the two blocks on one side only would compare the wrong
    // numbers.
    const double coin_r = cr_channel_random_range(expected, 1, 100);
    const bool is_gold = coin_r > 80;
    EXPECT_EQ(coin->type, is_gold ? 2 : 1);
    EXPECT_EQ(coin->myscore, is_gold ? 50 : 10);
    EXPECT_EQ(coin->sprite_index->name, is_gold ? "Coin_Gold_spr" : "Coin_Silver_spr");
    gold += is_gold;

    auto* diamond = game->create<Collectable_Diamond_obj>(600, 300);
    const double r = cr_channel_random_range(expected, 1, 100);
    // Tested from the highest bound down, so the first match is the last bound passed. A draw of
    // 96 fails r > 99 and passes r > 95, giving tier 3, 100 points and image 2.
    const int tier = r > 99 ? 4 : r > 95 ? 3 : r > 90 ? 2 : 1;
    const int points[] = {0, 10, 50, 100, 250};
    EXPECT_EQ(diamond->type, tier);
    EXPECT_EQ(diamond->myscore, points[tier]);
    EXPECT_EQ(diamond->image_index, tier - 1);
    EXPECT_EQ(diamond->image_speed, 0);
    ++tiers_seen[tier];
    // Equal states show that the coin and the diamond advanced the channel by one draw each. The
    // seed is set anew for each round, so a difference belongs to this seed alone.
    ASSERT_EQ(game.global().c1.value, expected.value);
  }
  // Guards the loop itself: without a gold coin and a tier 2 diamond among the seeds, the
  // comparisons above would have covered little beyond the common tier.
  EXPECT_GT(gold, 0);
  EXPECT_GT(tiers_seen[2], 0);
}

TEST(PickupTiers, APickupRemovedAtBirthStillMakesItsDraw) {
  TestGame game;
  cr_channel_set_seed(game.global().c1, 551133);
  Channel expected = cr_channel_create(551133);
  // The block stands where both pickups are about to appear, which gets them removed during their
  // own creation.
  game->create<Block_64x64_obj>(300, 300);
  auto* coin = game->create<Coin_obj>(300, 300);
  auto* diamond = game->create<Collectable_Diamond_obj>(300, 300);
  EXPECT_FALSE(coin->alive());
  EXPECT_FALSE(diamond->alive());
  // One draw for the coin and one for the diamond. If a removed pickup skipped its draw, all later
  // draws from the shared channel would shift.
  cr_channel_random_range(expected, 1, 100);
  cr_channel_random_range(expected, 1, 100);
  EXPECT_EQ(game.global().c1.value, expected.value);
}

// ---------------------------------------------------------------- awards

struct AwardCase {
  // points is the final award after the multiplier, not the tier's base value; poofs is the number
  // of puff effects expected.
  std::string what;
  int type;
  double multiplier;
  double points;
  double text_scale;
  int poofs;
  std::string sound;
};

// The multiplier is rounded up before it is applied, not the product. A gold coin at 2.2 pays 50 x
// 3 = 150, where rounding 50 x 2.2 would give 110; a tier 2 diamond at 1.5 pays 50 x 2 = 100.
TEST(PickupAwards, CoinsAndDiamondsPayTheirTierTimesTheMultiplierRoundedUp) {
  const AwardCase cases[] = {
      {"coin", 1, 1, 10, 0.6, 1, "Coin_snd"},
      {"coin", 2, 2.2, 150, 0.8, 2, "Coin_snd"},
      {"diamond", 1, 1, 10, 1, 2, "Diamond1_snd"},
      {"diamond", 2, 1.5, 100, 1.2, 4, "SmallDiamond2_snd"},
      {"diamond", 3, 1, 100, 1.6, 6, "SmallDiamond3_snd"},
      {"diamond", 4, 1, 250, 2, 8, "BigDiamond_snd"},
  };
  // Indexed by type, which starts at 1, so slot 0 is a filler.
  const int coin_points[] = {0, 10, 50};
  const int diamond_points[] = {0, 10, 50, 100, 250};
  for (const AwardCase& c : cases) {
    SCOPED_TRACE(c.what + " " + std::to_string(c.type));
    TestGame game;
    game.global().multiplier = c.multiplier;
    // A start other than 0 shows that the award is added to the score and does not replace it.
    game.global().player_score = 5;
    engine::Instance* pickup = nullptr;
    if (c.what == "coin") {
      auto* coin = game->create<Coin_obj>(300, 200);
      // Creation has already drawn a random tier, so type and score are both overwritten to match
      // the case.
      coin->type = c.type;
      coin->myscore = coin_points[c.type];
      pickup = coin;
    } else {
      auto* diamond = game->create<Collectable_Diamond_obj>(300, 200);
      diamond->type = c.type;
      diamond->myscore = diamond_points[c.type];
      pickup = diamond;
    }
    // Calls the collecting event directly, without the wait that a touch brings.
    pickup->on_user_event_0();
    EXPECT_FALSE(pickup->alive());
    EXPECT_EQ(game.global().player_score, 5 + c.points);
    auto texts = game->all(Text_obj::static_class());
    // Must stop the test on failure, because the next line takes the first element.
    ASSERT_EQ(texts.size(), 1u);
    auto* text = static_cast<Text_obj*>(texts[0]);
    EXPECT_EQ(text->mytxt, engine::number_text(c.points));
    EXPECT_DOUBLE_EQ(text->scale, c.text_scale);
    EXPECT_EQ(text->x, 300);
    EXPECT_EQ(text->y, 200);
    EXPECT_EQ(game->all(BRL_FX_Pickup_Poof_obj::static_class()).size(),
              static_cast<std::size_t>(c.poofs));
    ASSERT_FALSE(game->audio().played().empty());
    EXPECT_EQ(game->audio().played().back(), c.sound);
  }
}

TEST(PickupAwards, WithSoundEffectsOffAPickupPaysSilently) {
  TestGame game;
  game.global().soundfx_enabled = 0;
  game.global().multiplier = 1;
  auto* coin = game->create<Coin_obj>(300, 200);
  coin->on_user_event_0();
  // The coin keeps its random tier here, so the score is compared with its own value and not with
  // a fixed number.
  EXPECT_EQ(game.global().player_score, coin->myscore);
  EXPECT_TRUE(game->audio().played().empty());
}

TEST(PickupAwards, ATouchedCoinIsCollectedTenFramesLater) {
  TestGame game;
  game.global().multiplier = 1;
  auto* coin = game->create<Coin_obj>(300, 200);
  // The timer itself is set to one frame, yet the coin must last nine and go in the tenth, so most
  // of the delay comes from what the coin does afterwards.
  coin->set_timer(1, 1);  // as the bird's touch does
  // Id and score are copied now so that the checks after the removal need not go through the coin
  // pointer.
  const engine::InstanceId coin_id = coin->id();
  const int myscore = coin->myscore;
  game.frames(9);
  EXPECT_TRUE(game->exists(coin_id));
  game.frames(1);
  EXPECT_FALSE(game->exists(coin_id));
  EXPECT_EQ(game.global().player_score, myscore);
}

struct SparkleCase {
  int type;
  int period;
};

TEST(PickupSparkles, CoinsAndDiamondsSparkleFasterAsTheyAreWorthMore) {
  // The periods are 120 divided by the type: 120, 60, 40 and 30 frames.
  const SparkleCase cases[] = {{1, 120}, {2, 60}, {3, 40}, {4, 30}};
  for (const SparkleCase& c : cases) {
    TestGame game;
    auto* diamond = game->create<Collectable_Diamond_obj>(300, 200);
    // Must be set before the first frame, because that frame makes the sparkle and loads timer 0
    // with the period for this type.
    diamond->type = c.type;
    game.frames(1);  // the first sparkle
    ASSERT_EQ(game->all(Sparkle_obj::static_class()).size(), 1u);
    EXPECT_EQ(diamond->timer(0), c.period) << c.type;
    engine::Instance* sparkle = game->all(Sparkle_obj::static_class())[0];
    EXPECT_LE(std::abs(sparkle->x - diamond->x), 16);
    EXPECT_LE(std::abs(sparkle->y - diamond->y), 16);
  }
}

// ---------------------------------------------------------------- the bonus multiplier

struct BonusCase {
  double before;
  double after;
};

// The value is rounded up and then raised by one: 1.3 becomes 2, then 3. The row 2.000001 gives 3
// and not 4, so a tiny excess over a whole number must count as that number and not push the
// result one higher.
TEST(BonusPickup, TheMultiplierRisesToTheNextWholeNumberAboveItsRoundedUpValue) {
  const BonusCase cases[] = {{1, 2}, {1.3, 3}, {2, 3}, {2.3, 4}, {3.995, 5}, {2.000001, 3}};
  for (const BonusCase& c : cases) {
    EXPECT_EQ(multiplier_after_bonus(c.before), c.after) << c.before;
    TestGame game;
    game.global().multiplier = c.before;
    // Begins part-way so that the reset to 1 is visible. The score of 7 must stay, since this
    // pickup pays no points.
    game.global().bonus_counter = 0.3;
    game.global().player_score = 7;
    auto* bonus = game->create<Bonus_obj>(400, 200);
    bonus->on_user_event_0();
    EXPECT_EQ(game.global().multiplier, c.after);
    EXPECT_EQ(game.global().bonus_counter, 1);
    EXPECT_EQ(game.global().player_score, 7);
    auto notices = game->all(Text_Info_obj::static_class());
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(static_cast<Text_Info_obj*>(notices[0])->mytxt,
              "* BONUS x " + engine::number_text(c.after) + " *");
    EXPECT_EQ(game->audio().played().back(), "BonusX_snd");
  }
}

TEST(BonusPickup, ItsSparkleLivesExactlyAsLongAsItDoes) {
  TestGame game;
  // Removed at birth: the sparkle goes at once.
  game->create<Block_64x64_obj>(300, 300);
  game->create<Bonus_obj>(300, 300);
  EXPECT_FALSE(game->exists<BRL_FX_Sparkle_obj>());

  // Collected, scrolled out or swept at the run's end: the sparkle goes with it.
  auto* bonus = game->create<Bonus_obj>(700, 300);
  ASSERT_TRUE(game->exists(bonus->sparkle));
  // Copied before remove(), so the sparkle can be looked up without going through the removed
  // bonus.
  const engine::InstanceId sparkle = bonus->sparkle;
  bonus->remove();
  EXPECT_FALSE(game->exists(sparkle));
}

TEST(BonusPickup, ItsLookComesFromTheEngineNotTheChannel) {
  TestGame game;
  cr_channel_set_seed(game.global().c1, 551133);
  const double before = game.global().c1.value;
  auto* bonus = game->create<Bonus_obj>(700, 300);
  auto* rapid = game->create<Pickup_Rapid_Fire_obj>(300, 300);
  // An unchanged value means that creating these two took nothing from the channel, so they cannot
  // shift the draws of coins and diamonds.
  EXPECT_EQ(game.global().c1.value, before);
  // The type may differ from run to run, so only its link to the image is checked: types count
  // from 1, images from 0.
  EXPECT_EQ(bonus->image_index, bonus->type - 1);
  EXPECT_EQ(rapid->image_index, rapid->type - 1);
}

// ---------------------------------------------------------------- rapid fire

const engine::DrawCall* gui_text(TestGame& game, const std::string& text) {
  // Finds the first gui text that matches exactly, or gives null. The callers only compare the
  // pointer with null and do not keep it.
  for (const engine::DrawCall& call : game->draw_record()) {
    if (call.kind == engine::DrawCall::Kind::text && call.layer == engine::Layer::gui &&
        call.text == text) {
      return &call;
    }
  }
  return nullptr;
}

void collect_rapid_fire(TestGame& game) {
  // Created well away from the bird at (200, 400) and collected through its event, so no touch is
  // needed.
  auto* pickup = game->create<Pickup_Rapid_Fire_obj>(600, 300);
  pickup->on_user_event_0();
  EXPECT_FALSE(pickup->alive());
}

// Five seconds are 300 frames. The count reads 5 after frame 1, 4 after frame 60 and 1 after frame
// 240; the bonus still exists after frame 299 and is gone after frame 300, when the delay returns
// to 120.
TEST(RapidFire, TheBonusFiresEveryFifteenFramesForFiveSecondsAndCountsDown) {
  TestGame game;
  auto* bird = game->create<Player_obj>(200, 400);
  collect_rapid_fire(game);
  EXPECT_EQ(bird->fire_delay, 15);
  EXPECT_EQ(bird->timer(Player_obj::kShotTimer), 15);
  EXPECT_EQ(game->audio().played().back(), "RapidFire_snd");
  game.frames(1);
  EXPECT_NE(gui_text(game, "Rapid Fire 5 seconds"), nullptr);
  game.frames(59);
  EXPECT_NE(gui_text(game, "Rapid Fire 4 seconds"), nullptr);
  game.frames(180);
  EXPECT_NE(gui_text(game, "Rapid Fire 1 seconds"), nullptr);
  game.frames(59);
  ASSERT_TRUE(game->exists<Bonus_Rapid_Fire_obj>());
  EXPECT_EQ(bird->fire_delay, 15);
  game.frames(1);
  EXPECT_FALSE(game->exists<Bonus_Rapid_Fire_obj>());
  EXPECT_EQ(bird->fire_delay, 120);
}

// After 180 frames the count has dropped from 5 to 2. The second pickup sets it back to 5 on a
// single bonus object, which then lasts 300 more frames and not the 420 that adding would give.
TEST(RapidFire, ASecondPickupRestartsTheBonusRatherThanAddingToIt) {
  TestGame game;
  auto* bird = game->create<Player_obj>(200, 400);
  collect_rapid_fire(game);
  game.frames(180);  // three seconds in
  EXPECT_EQ(game->first<Bonus_Rapid_Fire_obj>()->cnt, 2);
  collect_rapid_fire(game);
  EXPECT_EQ(game->all(Bonus_Rapid_Fire_obj::static_class()).size(), 1u);
  EXPECT_EQ(game->first<Bonus_Rapid_Fire_obj>()->cnt, 5);
  EXPECT_EQ(bird->timer(Player_obj::kShotTimer), 15);
  game.frames(299);
  EXPECT_TRUE(game->exists<Bonus_Rapid_Fire_obj>());
  game.frames(1);
  EXPECT_FALSE(game->exists<Bonus_Rapid_Fire_obj>());
  EXPECT_EQ(bird->fire_delay, 120);
}

TEST(RapidFire, APickupBeforeTheFirstShotBringsItForward) {
  TestGame game;
  auto* bird = game->create<Player_obj>(200, 400);
  // Makes sure the bird still has a longer wait ahead; otherwise the 15 below would prove nothing.
  EXPECT_GT(bird->timer(Player_obj::kShotTimer), 15);
  collect_rapid_fire(game);
  EXPECT_EQ(bird->timer(Player_obj::kShotTimer), 15);
}

}  // namespace
