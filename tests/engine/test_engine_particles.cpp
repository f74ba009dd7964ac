// The particle facility's bookkeeping: kept trigonometry, recycled storage, types that go.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "engine/particles.hpp"

namespace {

using engine::Particles;

// Degrees to radians, as one factor (the engine turns directions with it).
constexpr double kRadians = std::numbers::pi / 180.0;

// The order of the members matters, since they are initialised from top to bottom: the particles
// take the generator, the system needs the particles, and the emitter needs the system. The
// constructor body then gives the emitter its region.
struct ParticleWorld {
  engine::Random random{5};
  Particles particles{random};
  Particles::Id system = particles.system_create(0);
  Particles::Id emitter = particles.emitter_create(system);
  ParticleWorld() { particles.emitter_region(system, emitter, 0, 100, 0, 100); }
  // The three parameters are what the tests vary. The lives of 30 to 50 frames are chosen against
  // the 40 frames of the course test, so that old particles can expire during the run while recent
  // ones are still alive.
  Particles::Id type(double direction_incr, double gravity, double orientation_incr) {
    Particles::Id id = particles.type_create();
    Particles::Type& t = particles.type(id);
    t.life_min = 30;
    t.life_max = 50;
    t.speed_min = 1;
    t.speed_max = 3;
    t.direction_min = 0;
    t.direction_max = 359;
    t.direction_incr = direction_incr;
    t.gravity = gravity;
    t.orientation_incr = orientation_incr;
    return id;
  }
};

struct Course {
  double direction_incr, gravity, orientation_incr;
};

class ParticleCourse : public testing::TestWithParam<Course> {};

TEST_P(ParticleCourse, KeptCosineAndSineFollowTheDirection) {
  ParticleWorld w;
  Course c = GetParam();
  Particles::Id type = w.type(c.direction_incr, c.gravity, c.orientation_incr);
  // Bursting before each update leaves particles of many ages in the list. Those of the last frame
  // have been updated once and live at least 30 frames, so the list cannot be empty.
  for (int frame = 0; frame < 40; ++frame) {
    w.particles.emitter_burst(w.system, w.emitter, type, 3);
    w.particles.update(0);
  }
  const auto& list = w.particles.system_particles(w.system);
  ASSERT_FALSE(list.empty());
  for (const auto& p : list) {
    // The comparison is exact on purpose. The kept values must come from the cosine and sine of
    // this same product; turning the old pair by a small angle would differ in the last bits.
    EXPECT_EQ(p.unit_cos, std::cos(p.direction * kRadians));
    EXPECT_EQ(p.unit_sin, std::sin(p.direction * kRadians));
    EXPECT_LT(p.age, p.life);
    if (c.orientation_incr == 0) {
      EXPECT_EQ(p.orientation, 0.0);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Courses, ParticleCourse,
                         testing::Values(Course{0, 0, 0}, Course{2, 0, 6}, Course{-0.5, 0.1, 0},
                                         Course{0, 0.2, -2}));

TEST(EngineParticles, ANewSystemStartsEmptyAfterAnotherWasDestroyed) {
  ParticleWorld w;
  Particles::Id type = w.type(0, 0, 0);
  w.particles.emitter_burst(w.system, w.emitter, type, 20);
  w.particles.system_destroy(w.system);
  // Created straight after the destruction, this system may take over the old storage. A count of
  // 3 instead of 23 shows that nothing was left in it, and the old id must stay dead even now.
  Particles::Id next = w.particles.system_create(0);
  Particles::Id emitter = w.particles.emitter_create(next);
  w.particles.emitter_burst(next, emitter, type, 3);
  EXPECT_EQ(w.particles.particle_count(next), 3u);
  EXPECT_FALSE(w.particles.system_exists(w.system));
}

TEST(EngineParticles, ParticlesOfADestroyedTypeVanishAtTheNextUpdate) {
  ParticleWorld w;
  Particles::Id gone = w.type(0, 0, 0), kept = w.type(1, 0, 0);
  w.particles.emitter_burst(w.system, w.emitter, gone, 4);
  w.particles.emitter_burst(w.system, w.emitter, kept, 2);
  w.particles.type_destroy(gone);
  // Destroying a type leaves its particles in place, so all 4 + 2 are still counted until the
  // update drops the 4. The other two cannot expire in one update.
  EXPECT_EQ(w.particles.particle_count(w.system), 6u);
  w.particles.update(0);
  EXPECT_EQ(w.particles.particle_count(w.system), 2u);
  for (const auto& p : w.particles.system_particles(w.system)) EXPECT_EQ(p.type, kept);
}

}  // namespace
