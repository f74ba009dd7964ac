// The objects that fall from above the view: the bomb, a hazard, and the packet, a pickup. Each
// falls straight down at its own speed, drawn once from the level channel, sways like a pendulum
// while the world carries it left, explodes when it lands on a block and is gone below y 720.
#pragma once

#include <cstdint>

#include "game/world/world_objects.hpp"

namespace flarnwick {

class Player_obj;

// The pendulum swing of a falling object, one degree a frame: `left` is 1 while the angle grows.
// The angle turns back on reaching 11 or -11.
void swing_step(double& angle, double& left);
// A falling object is gone once it is lower than this.
inline constexpr double kFallingLowestY = 720;

// The bomb: landing on a block it takes that block with it; the bird crashes into it; shot, it pays
// 100 points times the multiplier.
class Dropping_Bomb_par : public Collision_par {
  ENGINE_CLASS(Dropping_Bomb_par, Collision_par)
  static constexpr const char* class_sprite = "Bomb_spr";
  double left = 0;

  void on_create() override;
  // The swing and the lower bound, every frame.
  void on_timer_0() override;
  // Shot: its own award in place of the hazard's.
  void on_user_event_0() override;
  // A removal by the run's end while it touches the bird still sounds the explosion.
  void on_destroy() override;
  void declare_collisions(engine::Collisions& c) const override;
  void on_land(Block_64x64_obj& block);
  void on_touch_bird(Player_obj& bird);
  void dump_fields(engine::StateWriter& out) const override;

 private:
  // The frame in which the explosion sounded for the bird, so that it sounds once per touch.
  std::int64_t bird_sound_frame_ = -1;
  void sound_for_bird();
};

// The packet: landing on a block it bursts and leaves the block; collected, it pays 100 points
// times the multiplier and frees a baby bird.
class Dropping_Packet_par : public Collectables_par {
  ENGINE_CLASS(Dropping_Packet_par, Collectables_par)
  static constexpr const char* class_sprite = "Dropping_Packet_spr";
  double left = 0;

  // Birth test first; the fall speed is drawn also when the test has removed it.
  void on_create() override;
  // The swing and the lower bound, every frame.
  void on_timer_0() override;
  // Collected.
  void on_user_event_0() override;
  void declare_collisions(engine::Collisions& c) const override;
  void on_land(Block_64x64_obj& block);
  void dump_fields(engine::StateWriter& out) const override;
};

}  // namespace flarnwick
