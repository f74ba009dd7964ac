// The particle facility: systems drawn at a depth in room coordinates and updated every frame,
// rectangular emitters that burst particles of a type, and particle types.
//
// A system belongs to the room that was current when it was made: it is updated and drawn only
// while that room is shown, and goes when a non-persistent room is left or the game restarts.
// Particles draw their randomness from the engine's effects generator, never from the game's own.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/draw.hpp"
#include "engine/random.hpp"

namespace engine {

class Particles {
 public:
  using Id = int;

  struct Type {
    const Sprite* sprite = nullptr;
    bool animate = false, stretch = false, random_frame = false;
    double size_min = 1, size_max = 1, size_incr = 0, size_wiggle = 0;
    double scale_x = 1, scale_y = 1;
    int life_min = 100, life_max = 100;
    double speed_min = 0, speed_max = 0, speed_incr = 0;
    double direction_min = 0, direction_max = 0, direction_incr = 0;
    double gravity = 0, gravity_direction = 270;
    double orientation_min = 0, orientation_max = 0, orientation_incr = 0;
    bool orientation_relative = false;
    Colour colour[3] = {kWhite, kWhite, kWhite};
    double alpha[3] = {1, 1, 1};
    Blend blend = Blend::normal;
  };

  struct Particle {
    Id type;
    double x, y;
    double speed, direction;
    double size, orientation;
    int age, life;
    double wiggle_phase;
    // The cosine and sine of the direction (degrees), kept in step with it.
    double unit_cos = 1, unit_sin = 0;
  };

  explicit Particles(Random& random) : random_(random) {}

  // Systems. `room` is the room index the system belongs to.
  Id system_create(std::size_t room);
  void system_destroy(Id system);
  void system_clear(Id system);  // every particle vanishes at once
  void system_depth(Id system, double depth);
  bool system_exists(Id system) const;
  std::size_t particle_count(Id system) const;
  const std::vector<Particle>& system_particles(Id system) const;

  // Emitters of a system.
  Id emitter_create(Id system);
  void emitter_region(Id system, Id emitter, double xmin, double xmax, double ymin, double ymax);
  // Bursts n particles of a type, each at a uniformly random point of the emitter's rectangle.
  void emitter_burst(Id system, Id emitter, Id type, int count);

  // Types.
  Id type_create();
  void type_destroy(Id type);
  bool type_exists(Id type) const;
  Type& type(Id type);

  // Advances every particle of the room's systems by one frame.
  void update(std::size_t room);
  // The room's systems with their depths, for depth-sorted drawing.
  std::vector<std::pair<Id, double>> systems_of(std::size_t room) const;
  // Draws one system's particles as world-layer sprite calls.
  void draw(Id system, const std::function<void(DrawCall)>& sink) const;
  // Removes the systems of a room (leaving a non-persistent room), or all (restart).
  void clear_room(std::size_t room);
  void clear_all();

 private:
  struct Emitter {
    double xmin = 0, xmax = 0, ymin = 0, ymax = 0;
  };
  // The particles of one type in a system, oldest first, one column per field; the live ones are
  // [head..]. Those that die first are let go by moving head on, and the spent front is dropped
  // only once it is as long as the rest.
  struct Run {
    Id type = -1;
    const Type* kind = nullptr;       // the type while it exists (type ids are never used again)
    std::vector<std::uint64_t> born;  // the order of making within the system
    std::vector<double> x, y, speed, direction, size, orientation, wiggle_phase;
    std::vector<double> unit_cos, unit_sin;  // of the direction, kept while it stays the same
    std::vector<int> age, life;
    std::size_t head = 0;
    std::size_t count() const { return born.size() - head; }
    void push(const Particle& p, std::uint64_t order);
    Particle get(std::size_t k) const;
    void clear();
    void drop_spent();
    void keep_living();  // lets go of the particles whose age has reached their life
    // The same, told by the update how many died and where the last of them is.
    void keep_living(std::size_t dead, std::size_t last_dead);
    template <class F>
    void each_column(F&& f);
  };
  struct System {
    std::size_t room;
    double depth = 0;
    std::vector<Emitter> emitters;
    std::vector<Run> runs;
    std::uint64_t made = 0;  // particles made so far
    // The particles in making order, filled when asked for.
    mutable std::vector<Particle> listed;
    std::size_t count() const;
    // Calls f(run, index) for every live particle in making order.
    template <class F>
    void in_order(F&& f) const;
  };
  void update_run(Run& run, const Type& type);
  // A run for a type in a system: the one it has, else a recycled or new one.
  Run& run_for(System& system, Id type_id, const Type& type);
  // Keeps an emptied run's columns (their memory) for the next system that needs one.
  void recycle(Run&& run);
  void recycle_runs(System& system);
  Random& random_;
  std::map<Id, System> systems_;
  std::unordered_map<Id, Type> types_;  // elements stay put, so runs may point at them
  std::vector<Run> spare_runs_;
  Id next_system_ = 0, next_type_ = 0;
};

}  // namespace engine
