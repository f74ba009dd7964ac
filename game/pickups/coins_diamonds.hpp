// The point pickups: coins (silver or gold) and diamonds (four tiers). The tier is drawn from the
// level channel at creation, also when the birth test has removed the pickup, so every coin and
// diamond advances the channel by exactly one draw.
#pragma once

#include "game/world/world_objects.hpp"

namespace flarnwick {

// A coin: silver (type 1, 10 points) or, on a tier draw above 80, gold (type 2, 50 points).
class Coin_par : public Collectables_par {
  ENGINE_CLASS(Coin_par, Collectables_par)
  static constexpr const char* class_sprite = "Coin_Silver_spr";
  int type = 1;
  int myscore = 10;

  // Birth test first, then the look and the tier draw.
  void on_create() override;
  // Sparkle, every 120 / type frames.
  void on_timer_0() override;
  // Collected: poofs, points, pop-up, sound.
  void on_user_event_0() override;
  void dump_fields(engine::StateWriter& out) const override;
};

class Coin_obj : public Coin_par {
  ENGINE_CLASS(Coin_obj, Coin_par)
};

// A diamond of tier 1 to 4 (10, 50, 100, 250 points), showing frame type - 1.
class Collectable_Diamond_par : public Collectables_par {
  ENGINE_CLASS(Collectable_Diamond_par, Collectables_par)
  static constexpr const char* class_sprite = "BRL_PL_Diamond_spr";
  int type = 1;
  int myscore = 10;

  // Birth test first, then the tier draw.
  void on_create() override;
  // Sparkle, every 120 / type frames.
  void on_timer_0() override;
  // Collected: poofs, points, pop-up and sound by tier.
  void on_user_event_0() override;
  void dump_fields(engine::StateWriter& out) const override;
};

class Collectable_Diamond_obj : public Collectable_Diamond_par {
  ENGINE_CLASS(Collectable_Diamond_obj, Collectable_Diamond_par)
};

}  // namespace flarnwick
