// The bonus pickup, which raises the bonus multiplier, and the rapid-fire pickup with the
// five-second rapid-fire bonus it starts. Their looks come from the engine's generator, not the
// level channel.
#pragma once

#include "engine/instance.hpp"
#include "game/world/world_objects.hpp"

namespace flarnwick {

// The bonus pickup: collected, it lifts the multiplier to the next whole number above it and fills
// the bonus bar. It owns a sparkle effect that lives exactly as long as it does.
class Bonus_par : public Collectables_par {
  ENGINE_CLASS(Bonus_par, Collectables_par)
  static constexpr const char* class_sprite = "Bonus_96x96_spr";
  int type = 1;                    // the look, 1 to 3
  engine::InstanceId sparkle = 0;  // the owned sparkle effect

  // The sparkle comes first, so a removal at birth takes it along at once.
  void on_create() override;
  // Sparkle, after a random 10 to 60 frames divided by the look.
  void on_timer_0() override;
  // The multiplier rule.
  void on_user_event_0() override;
  void on_destroy() override;
  void dump_fields(engine::StateWriter& out) const override;
};

class Bonus_obj : public Bonus_par {
  ENGINE_CLASS(Bonus_obj, Bonus_par)
};

// The multiplier after a bonus: rounded up to a whole number, plus 1.
double multiplier_after_bonus(double multiplier);

// The rapid-fire pickup (looks 1 to 4): collected, it starts the rapid-fire bonus afresh.
class Pickup_Rapid_Fire_obj : public Collectables_par {
  ENGINE_CLASS(Pickup_Rapid_Fire_obj, Collectables_par)
  static constexpr const char* class_sprite = "Pickup_Rapid_Fire_spr";
  int type = 1;  // the look, 1 to 4

  void on_create() override;
  // Sparkle, every 120 / type frames.
  void on_timer_0() override;
  // Replaces any running rapid-fire bonus with a new one.
  void on_user_event_0() override;
  void dump_fields(engine::StateWriter& out) const override;
};

// The rapid-fire bonus: for five seconds the bird fires every 15 frames instead of every 120, and
// the seconds left are shown at the top of the screen. It stands outside the scrolling world.
class Bonus_Rapid_Fire_obj : public GameObject {
  ENGINE_CLASS(Bonus_Rapid_Fire_obj, GameObject)
  int cnt = 5;  // the seconds shown, 5 down to 1

  static constexpr int kFireDelay = 15;
  static constexpr int kNormalFireDelay = 120;
  static constexpr int kFrames = 300;  // the five seconds, at 60 frames a second

  void on_create() override;
  // The end of the bonus.
  void on_timer_0() override;
  // One second less on the count.
  void on_timer_1() override;
  void on_draw() override {}
  void on_draw_gui() override;
  void dump_fields(engine::StateWriter& out) const override;
};

}  // namespace flarnwick
