// The moving hazards of a run besides the blocks and the falling bombs: three kinds of enemy, the
// missile, the standing hazard, the chaser sent after a bird that flies too slowly, and the baby
// bird that a collected packet frees. Each sets its own speed, points and animation speed over the
// world base classes; a shot one pays its points through the hazard's activation.
#pragma once

#include "game/world/world_objects.hpp"

namespace flarnwick {

// The slow enemy: drifts left one pixel a frame faster than the world. 100 points.
class Enemy_1_obj : public Collision_par {
  ENGINE_CLASS(Enemy_1_obj, Collision_par)
  static constexpr const char* class_sprite = "Enemy1_spr";

  void on_create() override;
};

// The fast enemy: three pixels a frame faster than the world. 150 points.
class Enemy_2_obj : public Collision_par {
  ENGINE_CLASS(Enemy_2_obj, Collision_par)
  static constexpr const char* class_sprite = "Enemy2_spr";

  void on_create() override;
};

// The homing enemy: while it is right of a line 64 pixels left of the bird it flies straight at the
// point 80 pixels above the bird at 7 pixels a frame; past that line it flies on left, keeping the
// drift of its last homing frame. 200 points.
class Enemy_3_obj : public Collision_par {
  ENGINE_CLASS(Enemy_3_obj, Collision_par)
  static constexpr const char* class_sprite = "Enemy3_spr";

  void on_create() override;
  // World motion first, then the homing, which replaces it while it holds.
  void on_step() override;
};

// The missile: eight pixels a frame faster than the world. 100 points.
class Missile_obj : public Collision_par {
  ENGINE_CLASS(Missile_obj, Collision_par)
  static constexpr const char* class_sprite = "Missile_spr";

  void on_create() override;
};

// The standing hazard: stands still on the world and waits for the bird. 100 points.
class Kill_Player_obj : public Collision_par {
  ENGINE_CLASS(Kill_Player_obj, Collision_par)
  static constexpr const char* class_sprite = "Kill_spr";

  void on_create() override;
};

// The chaser, sent by a bird that flies too slowly: it homes on the bird at 3 pixels a frame and
// shrinks as the scroll speeds up (1 / scroll speed above 1) until it gives up at scroll speed 4.
// It pays nothing when shot, and every removal leaves an explosion at its place.
class Kill_player_moving_obj : public Collision_par {
  ENGINE_CLASS(Kill_player_moving_obj, Collision_par)
  static constexpr const char* class_sprite = "Eat_Player_spr";
  static constexpr double class_depth = -8;

  // The warning "Keep moving!" below the bird.
  void on_create() override;
  // World motion, the homing that replaces it, then the size by the scroll speed.
  void on_step() override;
  void on_destroy() override;
};

// The chaser's size at a scroll speed: full size up to 1, then 1 / scroll speed.
double chaser_scale(double bgspeed);
// The scroll speed at which the chaser gives up.
inline constexpr double kChaserGivesUpAt = 4;

// The baby bird freed by a collected packet: harmless scenery that flies off to the left, two
// pixels a frame faster than the world, rising one pixel a frame. It is not a hazard: it is born
// right beside the bird that has just collected the packet, and a touch there must not end the run.
class Baby_Bird_obj : public Moving_par {
  ENGINE_CLASS(Baby_Bird_obj, Moving_par)
  static constexpr const char* class_sprite = "Baby_Bird_spr";

  void on_create() override;
  // World motion, then one pixel up.
  void on_step() override;
};

}  // namespace flarnwick
