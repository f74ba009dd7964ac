// The player's bird: alive for exactly one run.
#pragma once

#include "game/flarnwick.hpp"

namespace flarnwick {

class Collision_par;
class Collectables_par;

// The bird. The level controller steers it; by itself it fires at fixed intervals with a short shot
// pose, leaves a trail of puffs, sends the chaser when it flies too slowly for too long, stays
// inside the view, ends the run when it touches a hazard and starts the collection of a pickup it
// touches. It is not a hazard itself.
class Player_obj : public GameObject {
  ENGINE_CLASS(Player_obj, GameObject)
 public:
  static constexpr const char* class_sprite = "Player_spr";
  static constexpr double class_depth = -10;

  // Timers: 0 trail puff, 1 too slow (sends the chaser), 2 shot, 3 shot pose.
  static constexpr int kTrailTimer = 0;
  static constexpr int kTooSlowTimer = 1;
  static constexpr int kShotTimer = 2;
  static constexpr int kPoseTimer = 3;

  double too_slow_timer = 240;  // frames the bird may stay too slow before the chaser comes
  double fire_delay = 120;      // frames between automatic shots
  double firing_bullet = 0;     // 1 while the shot pose runs
  double image_count = 0;       // the next frame of the shot pose

  void on_create() override;
  void on_timer_0() override;  // trail puff
  void on_timer_1() override;  // too slow: the chaser
  void on_timer_2() override;  // shot
  void on_timer_3() override;  // shot pose
  // Speed watch, then the view bounds; the engine moves the bird afterwards.
  void on_step() override;
  void on_destroy() override;
  void declare_collisions(engine::Collisions& c) const override;
  // The crash: ends the run.
  void on_hit_hazard(Collision_par& hazard);
  // Starts the pickup's shrink, in every frame of contact.
  void on_touch_pickup(Collectables_par& pickup);
  void dump_fields(engine::StateWriter& out) const override;
};

}  // namespace flarnwick
