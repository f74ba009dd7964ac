// Particle effects drawn in the world: the pickup poof, the bonus sparkle and the big pickup burst.
// Each effect owns a particle system with its emitters and particle types; a tick bursts every
// emitter each frame until the effect stops, and the effect goes once its last particles could have
// died. Removing an effect makes its particles vanish at once.
#pragma once

#include <vector>

#include "engine/particles.hpp"
#include "game/flarnwick.hpp"

namespace flarnwick {

// The common parent of the effects: the emission tick (timer 0), the stop (timer 1), the removal
// (timer 2) and the destroy handler that takes the particle system and types with it.
class FX_par : public GameObject {
  ENGINE_CLASS(FX_par, GameObject)
  using Id = engine::Particles::Id;

  // One emitter of the effect: a rectangle around the effect's position (offsets at scale 1) that
  // bursts `count` particles of the type `pt[type]`.
  struct Emitter {
    Id id = -1;
    double x_from = 0, x_to = 0, y_from = 0, y_to = 0;
    int type = 0;
    int count = 1;
    int delay = 0;       // burst countdown
    int delaystart = 0;  // what the countdown restarts from after a burst
  };

  double effect_scale = 1;
  Id ps0 = -1;              // the effect's particle system
  std::vector<Emitter> em;  // em0, em1, ...
  std::vector<Id> pt;       // pt0, pt1, ...
  int pt_maximum_life = 0;  // the longest life among the types, in frames
  int stop = 0;
  int em0_single_shot = 0;  // the poof's one emitter bursts once
  int em0_has_shot = 0;

  void on_create() override;
  // The emission tick, each frame until the stop is seen.
  void on_timer_0() override;
  // The stop time.
  void on_timer_1() override;
  // The removal time.
  void on_timer_2() override;
  // Clears the system (every particle vanishes), then destroys it and the types.
  void on_destroy() override;
  // Effects draw nothing but their particles, which the engine draws.
  void on_draw() override {}
  void dump_fields(engine::StateWriter& out) const override;

  static constexpr double kParticleDepth = -1000;

 protected:
  // What an effect is made of: its size, stop time, emitters and particle types.
  struct Recipe;
  // The common creation, in order: stop time, scale, system, emitters, types, longest life, the
  // cleared stop flag and the first tick.
  void build(const Recipe& recipe);
};

// The big pickup burst: four emitters, six particles a tick for 120 frames.
class BRL_FX_Big_pickup : public FX_par {
  ENGINE_CLASS(BRL_FX_Big_pickup, FX_par)
  // Does not run the parent's create.
  void on_create() override;
};

// The sparkle at half size around a bonus pickup: five particles a tick until it is removed.
class BRL_FX_Sparkle_obj : public FX_par {
  ENGINE_CLASS(BRL_FX_Sparkle_obj, FX_par)
  void on_create() override;
};

// The poof where a pickup is collected or a hazard shot: two particles once, gone after ~92 frames.
class BRL_FX_Pickup_Poof_obj : public FX_par {
  ENGINE_CLASS(BRL_FX_Pickup_Poof_obj, FX_par)
  void on_create() override;
};

}  // namespace flarnwick
