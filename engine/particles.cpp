/*
 * Simulates particles and turns them into draw calls. A system keeps one run per particle type,
 * and a run keeps each property in its own column, with one index standing for one particle across
 * the columns. Bursts append particles stamped with the system's making number; update moves the
 * runs of one room and then lets go of the dead, mostly by advancing a run's head past them.
 * Drawing and listing merge the runs back into making order. Runs point at their types, so
 * destroying a type must clear those pointers, and emptied runs go to a spare list for reuse.
 */
#include "engine/particles.hpp"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace engine {

namespace {
// The bits of a double (memcpy rather than std::bit_cast: the browser build's library lacks it).
std::uint64_t bits_of(double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}
}  // namespace

namespace {
constexpr double kRadians = std::numbers::pi / 180.0;

// The value of a three-stop course (start, middle, end) at a point t from 0 to 1 of a life.
double course(const double (&stops)[3], double t) {
  // Each half of the life covers one leg: stops 0, 1, 0 give 0.5 at t = 0.25, 1 at 0.5 and 0.5
  // again at 0.75.
  return t < 0.5 ? stops[0] + (stops[1] - stops[0]) * t * 2
                 : stops[1] + (stops[2] - stops[1]) * (t - 0.5) * 2;
}
Colour course(const Colour (&stops)[3], double t) {
  return t < 0.5 ? merge_colour(stops[0], stops[1], t * 2)
                 : merge_colour(stops[1], stops[2], (t - 0.5) * 2);
}

}  // namespace

// Clearing, trimming and compacting all go through here, which keeps the columns equally long. A
// new column must be added here as well as in push and get, or its values would slip out of step
// with the other columns.
template <class F>
void Particles::Run::each_column(F&& f) {
  f(born);
  f(x), f(y), f(speed), f(direction), f(size), f(orientation), f(wiggle_phase);
  f(unit_cos), f(unit_sin);
  f(age), f(life);
}

// The order passed in must rise from call to call within a run, because in_order merges runs on
// the assumption that each one is already sorted by born.
void Particles::Run::push(const Particle& p, std::uint64_t order) {
  born.push_back(order);
  x.push_back(p.x);
  y.push_back(p.y);
  speed.push_back(p.speed);
  direction.push_back(p.direction);
  size.push_back(p.size);
  orientation.push_back(p.orientation);
  wiggle_phase.push_back(p.wiggle_phase);
  unit_cos.push_back(p.unit_cos);
  unit_sin.push_back(p.unit_sin);
  age.push_back(p.age);
  life.push_back(p.life);
}

// k is a raw column index, counted from the start of the columns and not from head.
Particles::Particle Particles::Run::get(std::size_t k) const {
  Particle p;
  p.type = type;
  p.x = x[k];
  p.y = y[k];
  p.speed = speed[k];
  p.direction = direction[k];
  p.size = size[k];
  p.orientation = orientation[k];
  p.age = age[k];
  p.life = life[k];
  p.wiggle_phase = wiggle_phase[k];
  p.unit_cos = unit_cos[k];
  p.unit_sin = unit_sin[k];
  return p;
}

// Type and kind stay as they are, so the run can take new particles of the same type at once. The
// columns keep their capacity.
void Particles::Run::clear() {
  each_column([](auto& column) { column.clear(); });
  head = 0;
}

// Erases the entries before head and shifts the rest to the front, so indexes and column pointers
// taken earlier no longer hold.
void Particles::Run::drop_spent() {
  const std::size_t spent = head;
  each_column([spent](auto& column) {
    column.erase(column.begin(), column.begin() + std::ptrdiff_t(spent));
  });
  head = 0;
}

// Passes over the dead at the front by moving head, then looks for the first dead particle after a
// living one; without one, nothing is copied. For dead, living, dead, living, head becomes 1, the
// first gap is 2, the last particle moves to index 2 and the columns shrink to 3.
void Particles::Run::keep_living() {
  const std::size_t n = born.size();
  std::size_t k = head;
  while (k < n && age[k] >= life[k]) ++k;
  head = k;
  while (k < n && age[k] < life[k]) ++k;
  if (k < n) {
    // Some died among the living: close the gaps, keeping the order.
    const std::size_t first_gap = k;
    // Who stays is settled before any column moves, since age and life are themselves among the
    // columns being compacted.
    std::vector<unsigned char> keep(n - first_gap);
    for (std::size_t j = first_gap; j < n; ++j) keep[j - first_gap] = age[j] < life[j];
    each_column([&](auto& column) {
      std::size_t kept = first_gap;
      for (std::size_t j = first_gap; j < n; ++j) {
        if (keep[j - first_gap]) column[kept++] = column[j];
      }
      column.resize(kept);
    });
  }
  // Waiting until at least half the entries are spent means an erase never shifts more living
  // particles than the spent ones it removes. A run whose particles are all dead is emptied here.
  if (head * 2 >= born.size()) drop_spent();
}

// Takes the tally of an update over the whole run: how many died and the highest index among them.
// If they fill the stretch from head to last_dead, moving head is enough. With head 3, two dead
// and the last at 4, 2 equals 4 + 1 - 3 and head becomes 5; with the last at 6 there are living
// ones between, so the full pass runs.
void Particles::Run::keep_living(std::size_t dead, std::size_t last_dead) {
  if (dead == 0) return;
  if (dead == last_dead + 1 - head) {
    // The dead are the oldest ones: let go of them by moving head on.
    head = last_dead + 1;
    if (head * 2 >= born.size()) drop_spent();
    return;
  }
  keep_living();
}

std::size_t Particles::System::count() const {
  std::size_t n = 0;
  for (const Run& run : runs) n += run.count();
  return n;
}

// Calls f(run, k) for the particles of the system, oldest first, with k a raw column index. f must
// not add or remove particles or runs, as the positions held here would no longer fit.
template <class F>
void Particles::System::in_order(F&& f) const {
  if (runs.size() == 1) {
    const Run& run = runs[0];
    for (std::size_t k = run.head; k < run.born.size(); ++k) f(run, k);
    return;
  }
  // Merges the runs by their making order.
  constexpr std::size_t kSmall = 16;
  // Up to 16 runs keep their read positions on the stack, which spares an allocation on each call.
  std::size_t small[kSmall];
  std::vector<std::size_t> large;
  std::size_t* next = small;
  if (runs.size() > kSmall) {
    large.resize(runs.size());
    next = large.data();
  }
  for (std::size_t r = 0; r < runs.size(); ++r) next[r] = runs[r].head;
  // Each round takes the run whose next particle has the lowest making number. Runs numbered 0, 1,
  // 4 and 2, 3 are visited as 0, 1 from the first, 2, 3 from the second, then 4. When best is
  // still runs.size() after a round, every run is used up.
  for (;;) {
    std::size_t best = runs.size();
    std::uint64_t best_order = 0;
    for (std::size_t r = 0; r < runs.size(); ++r) {
      if (next[r] < runs[r].born.size() &&
          (best == runs.size() || runs[r].born[next[r]] < best_order)) {
        best = r;
        best_order = runs[r].born[next[r]];
      }
    }
    if (best == runs.size()) return;
    f(runs[best], next[best]++);
  }
}

Particles::Id Particles::system_create(std::size_t room) {
  Id id = next_system_++;
  // The values are matched to System's fields by position, so reordering those fields means
  // changing this line too.
  systems_[id] = System{room, 0, {}, {}, 0, {}};
  return id;
}

// Empties a run and stores it with its column memory for run_for to hand out again. When the spare
// list is full the run is left untouched, so the caller must still remove it from its system in
// either case.
void Particles::recycle(Run&& run) {
  // Enough for the systems of a busy screen; beyond that memory goes back.
  constexpr std::size_t kMaxSpare = 64;
  if (spare_runs_.size() >= kMaxSpare) return;
  run.clear();
  run.type = -1;
  run.kind = nullptr;
  spare_runs_.push_back(std::move(run));
}

void Particles::recycle_runs(System& system) {
  for (Run& run : system.runs) recycle(std::move(run));
  system.runs.clear();
}

void Particles::system_destroy(Id system) {
  auto it = systems_.find(system);
  if (it == systems_.end()) return;
  recycle_runs(it->second);
  systems_.erase(it);
}

// Only the particles go: the emitters, the depth and the making counter stay, so later bursts
// continue the numbering.
void Particles::system_clear(Id system) {
  auto it = systems_.find(system);
  if (it != systems_.end()) {
    for (Run& run : it->second.runs) run.clear();
  }
}

void Particles::system_depth(Id system, double depth) {
  auto it = systems_.find(system);
  if (it != systems_.end()) it->second.depth = depth;
}

bool Particles::system_exists(Id system) const { return systems_.count(system) != 0; }

std::size_t Particles::particle_count(Id system) const {
  auto it = systems_.find(system);
  return it == systems_.end() ? 0 : it->second.count();
}

// Rebuilds the system's own list on each call. The reference therefore shows the particles as of
// this call, and its contents are replaced by the next call for the same system.
const std::vector<Particles::Particle>& Particles::system_particles(Id system) const {
  static const std::vector<Particle> none;
  auto it = systems_.find(system);
  if (it == systems_.end()) return none;
  const System& s = it->second;
  s.listed.clear();
  s.listed.reserve(s.count());
  s.in_order([&s](const Run& run, std::size_t k) { s.listed.push_back(run.get(k)); });
  return s.listed;
}

// An emitter's id is its index within its system, so it means nothing for another system. The -1
// for an unknown system is turned away by emitter_region and emitter_burst.
Particles::Id Particles::emitter_create(Id system) {
  auto it = systems_.find(system);
  if (it == systems_.end()) return -1;
  it->second.emitters.push_back(Emitter{});
  return static_cast<Id>(it->second.emitters.size() - 1);
}

void Particles::emitter_region(Id system, Id emitter, double xmin, double xmax, double ymin,
                               double ymax) {
  auto it = systems_.find(system);
  if (it == systems_.end() || emitter < 0 || std::size_t(emitter) >= it->second.emitters.size()) {
    return;
  }
  it->second.emitters[emitter] = Emitter{xmin, xmax, ymin, ymax};
}

// An unknown system, type or emitter makes nothing and draws no random numbers. The draws below
// run in a fixed order per particle, so reordering them changes the outcome for the same random
// sequence.
void Particles::emitter_burst(Id system, Id emitter, Id type_id, int count) {
  auto it = systems_.find(system);
  auto t = types_.find(type_id);
  if (it == systems_.end() || t == types_.end() || emitter < 0 ||
      std::size_t(emitter) >= it->second.emitters.size()) {
    return;
  }
  System& target = it->second;
  const Emitter& e = target.emitters[emitter];
  const Type& type = t->second;
  Run* run = &run_for(target, type_id, type);
  for (int k = 0; k < count; ++k) {
    Particle p;
    p.type = type_id;
    p.x = random_.random_range(e.xmin, e.xmax);
    p.y = random_.random_range(e.ymin, e.ymax);
    p.size = random_.random_range(type.size_min, type.size_max);
    p.life = static_cast<int>(random_.irandom_range(type.life_min, type.life_max));
    p.speed = random_.random_range(type.speed_min, type.speed_max);
    p.direction = random_.random_range(type.direction_min, type.direction_max);
    p.orientation = 0;
    p.age = 0;
    p.wiggle_phase = random_.random(2 * std::numbers::pi);
    // The update loops move particles by the stored cosine and sine and recompute them only when
    // the direction changes, so they have to be right from the start.
    p.unit_cos = std::cos(p.direction * kRadians);
    p.unit_sin = std::sin(p.direction * kRadians);
    // The number counts across all runs of the system, which lets in_order interleave particles of
    // different types.
    run->push(p, target.made++);
  }
}

// Finds the system's run for a type, or adds one, preferring a spare whose columns already have
// memory. The reference is meant for immediate use, as adding another run may move it.
Particles::Run& Particles::run_for(System& system, Id type_id, const Type& type) {
  for (Run& r : system.runs) {
    if (r.type == type_id) return r;
  }
  if (spare_runs_.empty()) {
    system.runs.emplace_back();
  } else {
    system.runs.push_back(std::move(spare_runs_.back()));
    spare_runs_.pop_back();
  }
  Run& made = system.runs.back();
  made.type = type_id;
  // The run refers to the type itself, not a copy, so changes made through type() reach living
  // particles at the next update or draw.
  made.kind = &type;
  return made;
}

Particles::Id Particles::type_create() {
  Id id = next_type_++;
  types_[id] = Type{};
  return id;
}

void Particles::type_destroy(Id type) {
  if (types_.erase(type) == 0) return;
  // Their particles vanish at the next update.
  for (auto& [id, system] : systems_) {
    for (Run& run : system.runs) {
      // The erased type's memory is gone, so the pointer must not survive it. Until update removes
      // the run, draw skips it because kind is null.
      if (run.type == type) run.kind = nullptr;
    }
  }
}
bool Particles::type_exists(Id type) const { return types_.count(type) != 0; }

Particles::Type& Particles::type(Id id) {
  auto it = types_.find(id);
  if (it == types_.end()) {
    static Type scratch;  // writes to a destroyed type go nowhere
    // Reset on every call, so values written through an earlier call are not read back as
    // settings.
    scratch = Type{};
    return scratch;
  }
  return it->second;
}

namespace {

// The columns of a run, for the update loops.
struct Columns {
  // These pointers hold only while no column grows or shrinks, which is why the loops merely count
  // the dead and leave their removal to keep_living.
  double *x, *y, *speed, *direction, *size, *orientation, *wiggle_phase, *unit_cos, *unit_sin;
  int* age;
  const int* life;
};

// The increments of a type, once per run.
struct Increments {
  double speed, direction, size, orientation;
};

// Those whose life is over in this update: let go of after the step, as they still move in it.
struct Deaths {
  std::size_t count = 0, last = 0;
};

inline void age_one(const Columns& c, std::size_t k, Deaths& deaths) {
  // Age rises before the test, so a particle of life 3 moves in three updates and is removed at
  // the end of the third.
  if (++c.age[k] >= c.life[k]) {
    ++deaths.count;
    // The loops visit indexes in ascending order, so the last one written is also the highest.
    deaths.last = k;
  }
}

// Keeps the cosine and sine of particle k in step with its direction, which was `before` when
// the step began. Only a direction that has changed (bit for bit) costs the trigonometry.
inline void follow_direction(const Columns& c, std::size_t k, double before) {
  if (bits_of(c.direction[k]) != bits_of(before)) {
    c.unit_cos[k] = std::cos(c.direction[k] * kRadians);
    c.unit_sin[k] = std::sin(c.direction[k] * kRadians);
  }
}

// One particle's step without gravity. Turns is false when the orientation increment is zero:
// orientations start at +0 and a sum is -0 only when both terms are, so none is ever -0, and
// adding a zero leaves every one of them as it is.
template <bool Turns>
inline void move_plain(const Columns& c, const Increments& d, std::size_t k, Deaths& deaths) {
  age_one(c, k, deaths);
  const double before = c.direction[k];
  // The motion uses the speed and direction from before this step's increments; moving the
  // increments above it would shift every path. The vertical part is negated because directions
  // count counter-clockwise while y grows downward.
  const double vx = c.speed[k] * c.unit_cos[k];
  const double vy = -c.speed[k] * c.unit_sin[k];
  c.x[k] += vx;
  c.y[k] += vy;
  c.speed[k] = std::max(0.0, c.speed[k] + d.speed);
  c.direction[k] += d.direction;
  c.size[k] = std::max(0.0, c.size[k] + d.size);
  if (Turns) c.orientation[k] += d.orientation;
  // The phase is in radians, so a full wiggle takes about 12.6 updates.
  c.wiggle_phase[k] += 0.5;
  follow_direction(c, k, before);
}

// Every particle of [from, to) without gravity.
template <bool Turns>
void move_all_plain(const Columns& c, const Increments& d, std::size_t from, std::size_t to,
                    Deaths& deaths) {
  std::size_t k = from;
#if defined(__SSE2__)
  // Two particles at a time; every step is the same rounding as move_plain.
  const __m128d zero = _mm_setzero_pd(), half = _mm_set1_pd(0.5);
  // Only the sign bit is set in -0.0, so the xor below negates the speed just as the unary minus
  // in move_plain does.
  const __m128d sign = _mm_set1_pd(-0.0);
  const __m128d dspeed = _mm_set1_pd(d.speed), ddirection = _mm_set1_pd(d.direction);
  const __m128d dsize = _mm_set1_pd(d.size), dorientation = _mm_set1_pd(d.orientation);
  for (; k + 2 <= to; k += 2) {
    age_one(c, k, deaths);
    age_one(c, k + 1, deaths);
    const __m128d s = _mm_loadu_pd(c.speed + k);
    const __m128d vx = _mm_mul_pd(s, _mm_loadu_pd(c.unit_cos + k));
    const __m128d vy = _mm_mul_pd(_mm_xor_pd(s, sign), _mm_loadu_pd(c.unit_sin + k));
    _mm_storeu_pd(c.x + k, _mm_add_pd(_mm_loadu_pd(c.x + k), vx));
    _mm_storeu_pd(c.y + k, _mm_add_pd(_mm_loadu_pd(c.y + k), vy));
    // max_pd(v, 0) is v when v > 0 and 0 otherwise, as std::max(0.0, v).
    _mm_storeu_pd(c.speed + k, _mm_max_pd(_mm_add_pd(s, dspeed), zero));
    const __m128d before = _mm_loadu_pd(c.direction + k);
    const __m128d after = _mm_add_pd(before, ddirection);
    _mm_storeu_pd(c.direction + k, after);
    _mm_storeu_pd(c.size + k, _mm_max_pd(_mm_add_pd(_mm_loadu_pd(c.size + k), dsize), zero));
    if (Turns) {
      _mm_storeu_pd(c.orientation + k, _mm_add_pd(_mm_loadu_pd(c.orientation + k), dorientation));
    }
    _mm_storeu_pd(c.wiggle_phase + k, _mm_add_pd(_mm_loadu_pd(c.wiggle_phase + k), half));
    // Compared as bits: all four 32-bit halves equal means neither direction has changed.
    const __m128i same = _mm_cmpeq_epi32(_mm_castpd_si128(after), _mm_castpd_si128(before));
    // The mask has one bit per byte, so 0xFFFF means all 16 bytes match. Otherwise both particles
    // are checked one by one, and only a changed one pays for the trigonometry.
    if (_mm_movemask_epi8(same) != 0xFFFF) {
      double prior[2];
      _mm_storeu_pd(prior, before);
      follow_direction(c, k, prior[0]);
      follow_direction(c, k + 1, prior[1]);
    }
  }
#endif
  // Takes the odd particle left by the pairs, such as index 7 of the range 3 to 8, or the whole
  // range where SSE2 is not available.
  for (; k < to; ++k) move_plain<Turns>(c, d, k, deaths);
}

// Every particle of [from, to) with gravity: the pull joins the motion, which sets the new speed
// and direction.
void move_all_falling(const Columns& c, const Increments& d, double gravity_x, double gravity_y,
                      std::size_t from, std::size_t to, Deaths& deaths) {
  for (std::size_t k = from; k < to; ++k) {
    age_one(c, k, deaths);
    const double before = c.direction[k];
    double vx = c.speed[k] * c.unit_cos[k];
    double vy = -c.speed[k] * c.unit_sin[k];
    // With speed 3 to the right and a pull of 4 toward 270 degrees, gravity_y is -4, so the motion
    // becomes 3 right and 4 down and the new speed is 5.
    vx += gravity_x;
    vy -= gravity_y;
    c.speed[k] = std::hypot(vx, vy);
    // A particle brought to a standstill has no direction of motion, so it keeps its previous one.
    if (c.speed[k] > 0) c.direction[k] = std::atan2(-vy, vx) / kRadians;
    c.x[k] += vx;
    c.y[k] += vy;
    c.speed[k] = std::max(0.0, c.speed[k] + d.speed);
    c.direction[k] += d.direction;
    c.size[k] = std::max(0.0, c.size[k] + d.size);
    c.orientation[k] += d.orientation;
    c.wiggle_phase[k] += 0.5;
    // Compared with the direction from before the pull, so a change by gravity or by the increment
    // refreshes the cosine and sine.
    follow_direction(c, k, before);
  }
}

}  // namespace

// Steps one run with the loop that fits its type, then removes the dead. The type's gravity vector
// and increments are worked out once, as they are the same for the whole run.
void Particles::update_run(Run& run, const Type& type) {
  const std::size_t n = run.born.size();
  const Columns c{
      run.x.data(),        run.y.data(),           run.speed.data(),        run.direction.data(),
      run.size.data(),     run.orientation.data(), run.wiggle_phase.data(), run.unit_cos.data(),
      run.unit_sin.data(), run.age.data(),         run.life.data()};
  const Increments d{type.speed_incr, type.direction_incr, type.size_incr, type.orientation_incr};
  Deaths deaths;
  if (type.gravity != 0) {
    const double gravity_x = type.gravity * std::cos(type.gravity_direction * kRadians);
    const double gravity_y = type.gravity * std::sin(type.gravity_direction * kRadians);
    move_all_falling(c, d, gravity_x, gravity_y, run.head, n, deaths);
  } else if (d.orientation != 0) {
    move_all_plain<true>(c, d, run.head, n, deaths);
  } else {
    move_all_plain<false>(c, d, run.head, n, deaths);
  }
  // Must come after the loops: it may shift or shorten the columns, after which the pointers in c
  // are stale.
  run.keep_living(deaths.count, deaths.last);
}

void Particles::update(std::size_t room) {
  for (auto& [id, system] : systems_) {
    // Systems of other rooms stand still: their particles neither move nor age.
    if (system.room != room) continue;
    bool gone = false;
    for (Run& run : system.runs) {
      if (!run.kind) {
        run.clear();  // particles of a type that is gone vanish
        gone = true;
        continue;
      }
      if (run.count() != 0) update_run(run, *run.kind);
    }
    if (!gone) continue;
    // Runs of types that are gone are let go of.
    for (Run& run : system.runs) {
      // Whether the run was moved to the spare list or left in place because that list is full,
      // its kind is still null, so the erase below finds it.
      if (!run.kind) recycle(std::move(run));
    }
    std::erase_if(system.runs, [](const Run& run) { return !run.kind; });
  }
}

std::vector<std::pair<Particles::Id, double>> Particles::systems_of(std::size_t room) const {
  std::vector<std::pair<Id, double>> out;
  for (const auto& [id, system] : systems_) {
    if (system.room == room) out.emplace_back(id, system.depth);
  }
  return out;
}

// Passes one call to the sink for each particle whose type still exists and has a sprite, oldest
// first. An unknown system produces no calls.
void Particles::draw(Id system, const std::function<void(DrawCall)>& sink) const {
  auto it = systems_.find(system);
  if (it == systems_.end()) return;
  const System& s = it->second;
  s.in_order([&](const Run& run, std::size_t k) {
    const Type* found = run.kind;
    if (!found || !found->sprite) return;
    const Type& type = *found;
    const int age = run.age[k], life = run.life[k];
    // The share of life used up, which picks the frame, colour and opacity. At age 5 of 20 it is
    // 0.25, which selects frame 2 of 8. A life of 0 counts as fully used, and the cap on the frame
    // then keeps it at the last one.
    double life_t = life > 0 ? double(age) / life : 1;
    DrawCall call;
    call.kind = DrawCall::Kind::sprite;
    call.sprite = type.sprite;
    int frames = type.sprite->frames;
    call.frame = (type.animate || type.stretch) && frames > 1
                     ? std::min(frames - 1, static_cast<int>(life_t * frames))
                     : 0;
    // Without a wiggle the sine would only be multiplied by 0.
    double wiggle = type.size_wiggle != 0 ? type.size_wiggle * std::sin(run.wiggle_phase[k]) : 0.0;
    // A wiggle larger than the size would turn the result negative and mirror the sprite, so it
    // stops at 0.
    double size = std::max(0.0, run.size[k] + wiggle);
    call.x = run.x[k];
    call.y = run.y[k];
    call.xscale = size * type.scale_x;
    call.yscale = size * type.scale_y;
    call.angle = run.orientation[k] + (type.orientation_relative ? run.direction[k] : 0);
    call.colour = course(type.colour, life_t);
    call.alpha = course(type.alpha, life_t);
    call.blend = type.blend;
    sink(std::move(call));
  });
}

void Particles::clear_room(std::size_t room) {
  for (auto it = systems_.begin(); it != systems_.end();) {
    if (it->second.room == room) {
      recycle_runs(it->second);
      // erase returns the next valid position; stepping on from the erased one would be undefined.
      it = systems_.erase(it);
    } else {
      ++it;
    }
  }
}

// Types and their ids remain, so new systems can use them straight away.
void Particles::clear_all() {
  for (auto& [id, system] : systems_) recycle_runs(system);
  systems_.clear();
}

}  // namespace engine
