// The bird's bullets.
#pragma once

#include "game/world/world_objects.hpp"

namespace flarnwick {

// A bullet flies right at 10 pixels a frame and activates the first hazard it touches. It belongs
// to the world, so the run's end sweeps it away with everything else that scrolls; it has no
// lifetime, and one that has flown 512 pixels past the view's right edge, where nothing it could
// hit is left, is removed.
class Bullet_par : public Moving_par {
  ENGINE_CLASS(Bullet_par, Moving_par)
 public:
  static constexpr const char* class_sprite = "Bullet_spr";
  static constexpr double class_depth = -5;
  static constexpr double kSpeed = 10;

  void on_create() override;
  // Replaces the world motion: always 10 to the right.
  void on_step() override;
  void declare_collisions(engine::Collisions& c) const override;
  void on_hit_hazard(Collision_par& hazard);
};

class Bullet_obj : public Bullet_par {
  ENGINE_CLASS(Bullet_obj, Bullet_par)
};

}  // namespace flarnwick
