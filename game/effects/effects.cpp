/*
 * Builds and runs the particle effects from constant tables. Each effect's create handler passes a
 * recipe to build(), which makes the particle system, its emitters and its types, then starts a
 * tick on timer 0. The tick bursts the emitters and rearms itself until timer 1 sets the stop
 * flag; the next tick then arms timer 2, which removes the effect. Destruction releases the system
 * and the types. An emitter names its particle type by index, so the two tables of an effect must
 * be kept in step.
 */
#include "game/effects/effects.hpp"

#include <algorithm>
#include <span>

#include "engine/game.hpp"

namespace flarnwick {

ENGINE_REGISTER(FX_par);
ENGINE_REGISTER(BRL_FX_Big_pickup);
ENGINE_REGISTER(BRL_FX_Sparkle_obj);
ENGINE_REGISTER(BRL_FX_Pickup_Poof_obj);

namespace {

using engine::Blend;

// An emitter as the designer wrote it: offsets from the effect's position at scale 1.
struct EmitterLook {
  double x_from, x_to, y_from, y_to;
  int type;   // index into the effect's particle types
  int count;  // particles per burst
};

// A particle type as the designer wrote it, at scale 1.
struct ParticleLook {
  const char* sprite;
  double size_min, size_max, size_incr, size_wiggle;
  int life_min, life_max;
  double speed_min, speed_max, speed_incr;
  double direction_min, direction_max, direction_incr;
  double gravity, gravity_direction;
  double orientation_incr;
  bool orientation_relative;
  engine::Colour colours[3];  // start, middle, end of life
  double alphas[3];
  Blend blend;
};

// The same particle drawn with another sprite.
constexpr ParticleLook with_sprite(ParticleLook look, const char* sprite) {
  // The look is taken by value, so the shared kSpecks stays as it is and only the returned copy
  // carries the new sprite.
  look.sprite = sprite;
  return look;
}

// Colours of the particles.
constexpr engine::Colour kGreen = 32768;
constexpr engine::Colour kWhite = 16777215;
constexpr engine::Colour kOlive = 32885;
constexpr engine::Colour kLightBlue = 16759458;

// The tables below are laid out by hand, a few related fields to a line.
// clang-format off

// Tiny specks that fade in and out as they fly off every way; the big pickup and the sparkle both
// throw them.
constexpr ParticleLook kSpecks = {
    .sprite = "FX_Particle_C_spr",
    .size_min = 0, .size_max = 0.02, .size_incr = 0.01, .size_wiggle = 0,
    .life_min = 60, .life_max = 60,
    .speed_min = 0.5, .speed_max = 5.39, .speed_incr = 0,
    .direction_min = 0, .direction_max = 359, .direction_incr = 0,
    .gravity = 0, .gravity_direction = 270,
    .orientation_incr = 0, .orientation_relative = true,
    .colours = {kGreen, kWhite, 65526},
    .alphas = {0, 1, 0},
    .blend = Blend::additive,
};

// ---- the big pickup burst
constexpr EmitterLook kBigPickupEmitters[] = {
    //  x range      y range    type count
    {-33, -4, -36, -3, 0, 1},
    {-36, 37, -33, 30, 1, 1},
    {-34, -5, -32, 1, 2, 3},
    {-39, 34, -33, 30, 3, 1},
};
// The order matters: the type column of kBigPickupEmitters indexes this table, so its rows 0 to 3
// pick these four entries. Inserting an entry in the middle shifts what the later emitters throw.
constexpr ParticleLook kBigPickupTypes[] = {
    kSpecks,
    {
        .sprite = "FX_Particle_D_spr",
        .size_min = 0, .size_max = 0.05, .size_incr = 0.01, .size_wiggle = 0.01,
        .life_min = 60, .life_max = 60,
        .speed_min = 3.7, .speed_max = 5.62, .speed_incr = 0,
        .direction_min = 0, .direction_max = 359, .direction_incr = 2,
        .gravity = 0, .gravity_direction = 270,
        .orientation_incr = 0, .orientation_relative = true,
        .colours = {kOlive, kLightBlue, 65520},
        .alphas = {1, 1, 0},
        .blend = Blend::additive,
    },
    {
        .sprite = "FX_Particle_A_spr",
        .size_min = 0.36, .size_max = 1, .size_incr = 0, .size_wiggle = 0.51,
        .life_min = 60, .life_max = 60,
        .speed_min = 10.97, .speed_max = 13.87, .speed_incr = -0.21,
        .direction_min = 0, .direction_max = 359, .direction_incr = 0,
        .gravity = 0, .gravity_direction = 270,
        .orientation_incr = 6, .orientation_relative = true,
        .colours = {kOlive, kLightBlue, 65532},
        .alphas = {1, 1, 0},
        .blend = Blend::additive,
    },
    with_sprite(kSpecks, "FX_Particle_B_spr"),
};

// ---- the sparkle (written at scale 1; it is made at half size)
constexpr EmitterLook kSparkleEmitters[] = {
    {-14, 15, -14, 19, 0, 1},
    {-37, 36, -27, 36, 1, 1},
    {-14, 15, -14, 19, 2, 3},
};
// Indexed by kSparkleEmitters in the same way: the third emitter throws three particles of entry
// 2.
constexpr ParticleLook kSparkleTypes[] = {
    kSpecks,
    {
        .sprite = "FX_Particle_E_spr",
        .size_min = 0.36, .size_max = 1, .size_incr = -0.01, .size_wiggle = 0,
        .life_min = 60, .life_max = 60,
        .speed_min = 3.7, .speed_max = 5.62, .speed_incr = 0,
        .direction_min = 0, .direction_max = 359, .direction_incr = 0,
        .gravity = 0, .gravity_direction = 270,
        .orientation_incr = -2, .orientation_relative = true,
        .colours = {kOlive, kLightBlue, 65520},
        .alphas = {0, 1, 0},
        .blend = Blend::additive,
    },
    {
        .sprite = "FX_Particle_A_spr",
        .size_min = 0.36, .size_max = 1, .size_incr = 0, .size_wiggle = 0.51,
        .life_min = 60, .life_max = 60,
        .speed_min = 2.91, .speed_max = 3.66, .speed_incr = 0,
        .direction_min = 0, .direction_max = 359, .direction_incr = 0,
        .gravity = 0, .gravity_direction = 270,
        .orientation_incr = 6, .orientation_relative = true,
        .colours = {kOlive, kLightBlue, 65532},
        .alphas = {1, 1, 0},
        .blend = Blend::additive,
    },
};

// ---- the poof: an upward fan of two puffs that fall back
constexpr EmitterLook kPoofEmitters[] = {
    {-20, 18, -20, 17, 0, 2},
};
// The longest life, 76, also sets how long the effect lingers after its stop. Gravity takes 0.1 a
// frame off a nearly upright start speed, so the fastest puff, at 6.06, climbs for about 60
// frames, while one at 0.5 turns after about 5.
constexpr ParticleLook kPoofTypes[] = {
    {
        .sprite = "FX_Particle_D_spr",
        .size_min = 0.1, .size_max = 0.3, .size_incr = 0.01, .size_wiggle = 0,
        .life_min = 20, .life_max = 76,
        .speed_min = 0.5, .speed_max = 6.06, .speed_incr = 0,
        .direction_min = 76, .direction_max = 105, .direction_incr = 0,
        .gravity = 0.1, .gravity_direction = 270,
        .orientation_incr = 0, .orientation_relative = false,
        .colours = {kWhite, kWhite, kWhite},
        .alphas = {0.3, 1, 0},
        .blend = Blend::normal,
    },
};

// clang-format on

constexpr int kBigPickupStopTime = 120;
// The single burst comes on the first tick, long before this, so the value only moves the removal:
// 15 frames, then the longest life of 76, with about a frame between them.
constexpr int kPoofStopTime = 15;

}  // namespace

// Used only while build() runs, which copies what it needs. The spans do not own their tables;
// they view the constant arrays above.
struct FX_par::Recipe {
  double effect_scale;
  int stop_time;  // 0: the effect never stops on its own
  bool single_shot;
  std::span<const EmitterLook> emitters;
  std::span<const ParticleLook> types;
};

void FX_par::on_create() {
  // The common start: no system, no emitters or types yet, not stopped.
  effect_scale = 1;
  // on_destroy() reads a negative id as no system, so an effect removed before build() has nothing
  // to destroy.
  ps0 = -1;
  em.clear();
  pt.clear();
  pt_maximum_life = 0;
  stop = 0;
  em0_single_shot = 0;
  em0_has_shot = 0;
}

void FX_par::build(const Recipe& recipe) {
  engine::Particles& particles = game().particles();
  // With a stop time of 0 timer 1 is not armed, so the stop flag stays 0 and the ticks go on until
  // something else removes the effect.
  if (recipe.stop_time > 0) set_timer(1, recipe.stop_time);
  effect_scale = recipe.effect_scale;

  ps0 = particles.system_create(game().room_index());
  particles.system_depth(ps0, kParticleDepth);

  em.clear();
  for (const EmitterLook& look : recipe.emitters) {
    Emitter e;
    e.id = particles.emitter_create(ps0);
    e.x_from = look.x_from;
    e.x_to = look.x_to;
    e.y_from = look.y_from;
    e.y_to = look.y_to;
    e.type = look.type;
    e.count = look.count;
    e.delay = 0;
    e.delaystart = 0;
    em.push_back(e);
  }
  em0_single_shot = recipe.single_shot ? 1 : 0;
  em0_has_shot = 0;

  pt.clear();
  pt_maximum_life = 0;
  for (const ParticleLook& look : recipe.types) {
    Id id = particles.type_create();
    engine::Particles::Type& t = particles.type(id);
    t.sprite = game().sprite(look.sprite);
    t.animate = true;  // frames play once over the life, from the first
    t.stretch = true;
    t.random_frame = false;
    // The sizes and axis scales follow effect_scale, while growth, speed and gravity are passed as
    // written. At scale 0.5 the specks' size_max of 0.02 becomes 0.01, yet they still fly at up to
    // 5.39.
    t.size_min = look.size_min * effect_scale;
    t.size_max = look.size_max * effect_scale;
    t.size_incr = look.size_incr;
    t.size_wiggle = look.size_wiggle;
    t.scale_x = effect_scale;
    t.scale_y = effect_scale;
    t.life_min = look.life_min;
    t.life_max = look.life_max;
    t.speed_min = look.speed_min;
    t.speed_max = look.speed_max;
    t.speed_incr = look.speed_incr;
    t.direction_min = look.direction_min;
    t.direction_max = look.direction_max;
    t.direction_incr = look.direction_incr;
    t.gravity = look.gravity;
    t.gravity_direction = look.gravity_direction;
    t.orientation_min = 0;
    t.orientation_max = 0;
    t.orientation_incr = look.orientation_incr;
    t.orientation_relative = look.orientation_relative;
    for (int k = 0; k < 3; ++k) {
      t.colour[k] = look.colours[k];
      t.alpha[k] = look.alphas[k];
    }
    t.blend = look.blend;
    // Pushed in table order, so pt[k] is the type made from recipe.types[k], as the emitters'
    // indices expect.
    pt.push_back(id);
    pt_maximum_life = std::max(pt_maximum_life, look.life_max);
  }

  stop = 0;
  // The first burst waits for the tick, which reads the effect's position at that moment, not at
  // creation.
  set_timer(0, 1);
}

void FX_par::on_timer_0() {
  // This path returns without rearming timer 0, so emission ends here and the removal is scheduled
  // once.
  if (stop != 0) {
    // Wait until the last particle made could have died, then go.
    set_timer(2, pt_maximum_life);
    return;
  }
  engine::Particles& particles = game().particles();
  for (std::size_t k = 0; k < em.size(); ++k) {
    Emitter& e = em[k];
    // Only the first emitter can be single shot; any others would go on bursting.
    bool single_shot = k == 0 && em0_single_shot != 0;
    if (single_shot && em0_has_shot != 0) continue;
    // With delaystart 0 the countdown drops to -1 and the emitter bursts on every tick. A
    // delaystart of 3 would give a burst on every third tick: 2, 1, then 0.
    e.delay -= 1;
    if (e.delay > 0) continue;
    e.delay = e.delaystart;
    if (!particles.system_exists(ps0) || e.type < 0 || std::size_t(e.type) >= pt.size()) continue;
    // Set anew before each burst, so the region follows an effect that moves. At scale 0.5 a range
    // of -14 to 15 becomes x - 7 to x + 7.5.
    particles.emitter_region(ps0, e.id, x + e.x_from * effect_scale, x + e.x_to * effect_scale,
                             y + e.y_from * effect_scale, y + e.y_to * effect_scale);
    particles.emitter_burst(ps0, e.id, pt[std::size_t(e.type)], e.count);
    // Marked only after a burst was really made; a tick skipped by the check above leaves the shot
    // still to come.
    if (single_shot) em0_has_shot = 1;
  }
  // Rearmed even when a single shot is spent, because a later tick has to notice the stop flag.
  set_timer(0, 1);
}

void FX_par::on_timer_1() { stop = 1; }

void FX_par::on_timer_2() { remove(); }

void FX_par::on_destroy() {
  engine::Particles& particles = game().particles();
  // The system goes before the types, so no live particle is left using a type as it is destroyed.
  // The existence checks cover ids that are already gone, and the resets below make a second call
  // do nothing.
  if (ps0 >= 0 && particles.system_exists(ps0)) {
    particles.system_clear(ps0);
    particles.system_destroy(ps0);
  }
  ps0 = -1;
  for (Id type : pt) {
    if (particles.type_exists(type)) particles.type_destroy(type);
  }
  pt.clear();
}

void FX_par::dump_fields(engine::StateWriter& out) const {
  out.field("effect_scale", effect_scale);
  out.field("ps0", ps0);
  for (std::size_t k = 0; k < em.size(); ++k) {
    std::string name = "em" + std::to_string(k);
    out.field(name, em[k].id);
    out.field(name + "_delay", em[k].delay);
    out.field(name + "_delaystart", em[k].delaystart);
  }
  // Written only for single-shot effects, so the set of dumped fields differs between effects.
  if (em0_single_shot != 0) {
    out.field("em0_single_shot", em0_single_shot);
    out.field("em0_has_shot", em0_has_shot);
  }
  for (std::size_t k = 0; k < pt.size(); ++k) out.field("pt" + std::to_string(k), pt[k]);
  out.field("pt_maximum_life", pt_maximum_life);
  out.field("stop", stop);
}

void BRL_FX_Big_pickup::on_create() {
  // Skipping the parent's create leaves nothing unset, since build() assigns every field that it
  // resets. A field added to FX_par::on_create() alone would be missed here.
  build({1, kBigPickupStopTime, false, kBigPickupEmitters, kBigPickupTypes});
}

void BRL_FX_Sparkle_obj::on_create() {
  FX_par::on_create();
  build({0.5, 0, false, kSparkleEmitters, kSparkleTypes});
}

void BRL_FX_Pickup_Poof_obj::on_create() {
  FX_par::on_create();
  build({1, kPoofStopTime, true, kPoofEmitters, kPoofTypes});
}

}  // namespace flarnwick
