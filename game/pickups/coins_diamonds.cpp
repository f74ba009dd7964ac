/*
 * Gives coins and diamonds their value at creation and pays it out in user event 0. The tier draw
 * shares channel c1 with the world generator, which creates these pickups in between its own
 * draws. An extra or skipped draw in on_create would therefore change the spawns and columns that
 * follow.
 */
#include "game/pickups/coins_diamonds.hpp"

#include "game/channel.hpp"
#include "game/effects/effects.hpp"
#include "game/pickups/pickup_tiers.hpp"

namespace flarnwick {

ENGINE_REGISTER(Coin_par);
ENGINE_REGISTER(Coin_obj);
ENGINE_REGISTER(Collectable_Diamond_par);
ENGINE_REGISTER(Collectable_Diamond_obj);

// ---------------------------------------------------------------- coins

void Coin_par::on_create() {
  Collectables_par::on_create();
  set_timer(0, 1);
  image_speed = 0.1;
  image_index = 0;
  type = kCoinTiers[0].type;
  myscore = kCoinTiers[0].points;
  const double r = cr_channel_random_range(global().c1, 1, 100);
  // Tiers count from 1 and the table from 0. A draw of exactly 80 stays silver; 80.5 gives row 1,
  // gold.
  const CoinTier& tier = kCoinTiers[tier_of(kCoinTierBounds, r) - 1];
  // Silver needs no change, since class_sprite already shows it.
  if (tier.type != type) {
    set_sprite(tier.sprite);
    type = tier.type;
    myscore = tier.points;
  }
}

void Coin_par::on_timer_0() {
  sparkle_near(*this, 16);
  set_timer(0, 120 / type);
}

void Coin_par::on_user_event_0() {
  for (int k = 0; k < type; ++k) game().create<BRL_FX_Pickup_Poof_obj>(x, y);
  // Worked out once, so the pop-up and the score get the same amount.
  const double points = points_with_multiplier(fw(), myscore);
  show_points(fw(), x, y, points, kCoinTiers[type - 1].text_scale);
  fw().play_effect("Coin_snd");
  global().player_score += points;
  remove();
}

void Coin_par::dump_fields(engine::StateWriter& out) const {
  Collectables_par::dump_fields(out);
  out.field("type", type);
  out.field("myscore", myscore);
}

// ---------------------------------------------------------------- diamonds

void Collectable_Diamond_par::on_create() {
  Collectables_par::on_create();
  set_timer(0, 1);
  image_speed = 0;
  image_index = 0;
  type = kDiamondTiers[0].type;
  myscore = kDiamondTiers[0].points;
  const double r = cr_channel_random_range(global().c1, 1, 100);
  // A draw of 95 passes only the bound 90 and gives tier 2; 99.5 passes all three and gives tier
  // 4, worth 250 and shown as frame 3.
  const DiamondTier& tier = kDiamondTiers[tier_of(kDiamondTierBounds, r) - 1];
  type = tier.type;
  myscore = tier.points;
  image_index = type - 1;
}

void Collectable_Diamond_par::on_timer_0() {
  sparkle_near(*this, 16);
  set_timer(0, 120 / type);
}

void Collectable_Diamond_par::on_user_event_0() {
  const DiamondTier& tier = kDiamondTiers[type - 1];
  // Two poofs for each tier, so a tier 4 diamond bursts into eight.
  for (int k = 0; k < 2 * type; ++k) game().create<BRL_FX_Pickup_Poof_obj>(x, y);
  const double points = points_with_multiplier(fw(), myscore);
  show_points(fw(), x, y, points, tier.text_scale);
  fw().play_effect(tier.sound);
  global().player_score += points;
  remove();
}

void Collectable_Diamond_par::dump_fields(engine::StateWriter& out) const {
  Collectables_par::dump_fields(out);
  out.field("type", type);
  out.field("myscore", myscore);
}

}  // namespace flarnwick
