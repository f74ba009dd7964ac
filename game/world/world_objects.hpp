// The classes of the world: everything that scrolls from right to left with the scroll speed, the
// hazards that end a run, the pickups, and the scenery and effects that drift with them.
#pragma once

#include "game/flarnwick.hpp"

namespace flarnwick {

// Everything that scrolls with the world: carried left by the scroll speed plus its own speed, and
// removed once it has left the view far to the left. Runs whether or not a run is in progress.
class Moving_par : public GameObject {
  ENGINE_CLASS(Moving_par, GameObject)
  // Own horizontal speed relative to the world; negative values move faster to the left.
  double myspeed = 0;

  void on_create() override;
  void on_step() override;
  void dump_fields(engine::StateWriter& out) const override;
};

// A hazard: touching it ends the run; a bullet's hit activates it (user event 0), which pays its
// points times the bonus multiplier, shows them, and removes it.
class Collision_par : public Moving_par {
  ENGINE_CLASS(Collision_par, Moving_par)
  // Points a bullet's hit awards before the multiplier; 0 awards nothing.
  int myscore = 0;

  void on_create() override;
  // Activation: poof, award, removal.
  void on_user_event_0() override;
  void dump_fields(engine::StateWriter& out) const override;
};

// A pickup. At birth it removes itself when its square meets another pickup or a hazard; once the
// player touches it (timer 1 set to 1), it shrinks for ten frames and then raises its own user
// event 0, where each pickup class applies its effect and removes itself.
class Collectables_par : public Moving_par {
  ENGINE_CLASS(Collectables_par, Moving_par)
  // Birth test; a removed pickup's create handler still runs to its end.
  void on_create() override;
  // The shrink: one tenth smaller a frame, then the pickup's own activation.
  void on_timer_1() override;
  // One step of the shrink, for pickup classes that give timer 1 more work.
  void shrink_step();
};

// A block of a floor column: a hazard in the look of the level in which it was made. Frame 0 is a
// column body, frame 1 the top of a column (the world generator sets it on the top block).
class Block_64x64_par : public Collision_par {
  ENGINE_CLASS(Block_64x64_par, Collision_par)
  static constexpr const char* class_sprite = "Block_1_96x96_spr";

  void on_create() override;
  // A shot block: the hazard's activation, then the explosion sound.
  void on_user_event_0() override;
};

class Block_64x64_obj : public Block_64x64_par {
  ENGINE_CLASS(Block_64x64_obj, Block_64x64_par)
};

// The block sprite of a level (1 to 10); levels beyond the table take the level-10 look.
const char* block_sprite_for_level(int level);

// A background cloud: drifts left at a random multiple of the scroll speed, at a random depth, size
// and opacity drawn from the engine's generator.
class Bg_Cloud_Par : public Moving_par {
  ENGINE_CLASS(Bg_Cloud_Par, Moving_par)
  static constexpr const char* class_sprite = "Cloud_spr";
  // (myspeed is here a factor of the scroll speed, 1 to 4.)
  double scale = 1;

  void on_create() override;
  // Replaces the world motion: speed is a factor of the scroll speed.
  void on_step() override;
  void dump_fields(engine::StateWriter& out) const override;
};

class Bg_Cloud_obj : public Bg_Cloud_Par {
  ENGINE_CLASS(Bg_Cloud_obj, Bg_Cloud_Par)
};

// An explosion: plays its animation once while drifting with the world, then goes.
class Explosion_par : public Moving_par {
  ENGINE_CLASS(Explosion_par, Moving_par)
  static constexpr const char* class_sprite = "Explosion_spr";
  static constexpr double class_depth = -10;

  void on_create() override;
  void on_step() override;
};

class Explosion_obj : public Explosion_par {
  ENGINE_CLASS(Explosion_obj, Explosion_par)
};

// A short twinkle near a pickup: counts up to 25, then back, and is gone in its 28th step.
class Sparkle_par : public Moving_par {
  ENGINE_CLASS(Sparkle_par, Moving_par)
  static constexpr const char* class_sprite = "Sparkle_spr";
  static constexpr double class_depth = -5;
  double fadein = 1;  // 1 in the first phase of its life, 0 in the second
  int counter = 0;    // 0 to 25

  void on_create() override;
  void on_step() override;
  void dump_fields(engine::StateWriter& out) const override;
};

class Sparkle_obj : public Sparkle_par {
  ENGINE_CLASS(Sparkle_obj, Sparkle_par)
};

// A puff of the bird's trail: shrinks and fades for 100 steps while drifting with the world.
class Trail_par : public Moving_par {
  ENGINE_CLASS(Trail_par, Moving_par)
  static constexpr const char* class_sprite = "Trail_spr";
  static constexpr double class_depth = 10;

  void on_step() override;
};

class Trail_obj : public Trail_par {
  ENGINE_CLASS(Trail_obj, Trail_par)
};

// The dead bird the player leaves after a crash; it drifts off with what is left of the world.
class Player_Dead_obj : public Moving_par {
  ENGINE_CLASS(Player_Dead_obj, Moving_par)
  static constexpr const char* class_sprite = "Player_Dead_spr";

  void on_create() override;
};

}  // namespace flarnwick
