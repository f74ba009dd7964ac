#include "engine/particles.hpp"

#include <array>
#include <cmath>
#include <cstring>
#include <cstdint>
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
  return t < 0.5 ? stops[0] + (stops[1] - stops[0]) * t * 2
                 : stops[1] + (stops[2] - stops[1]) * (t - 0.5) * 2;
}
Colour course(const Colour (&stops)[3], double t) {
  return t < 0.5 ? merge_colour(stops[0], stops[1], t * 2)
                 : merge_colour(stops[1], stops[2], (t - 0.5) * 2);
}

}  // namespace

template <class F>
void Particles::Run::each_column(F&& f) {
  f(born);
  f(x), f(y), f(speed), f(direction), f(size), f(orientation), f(wiggle_phase);
  f(unit_direction), f(unit_cos), f(unit_sin);
  f(age), f(life);
}

void Particles::Run::push(const Particle& p, std::uint64_t order) {
  born.push_back(order);
  x.push_back(p.x);
  y.push_back(p.y);
  speed.push_back(p.speed);
  direction.push_back(p.direction);
  size.push_back(p.size);
  orientation.push_back(p.orientation);
  wiggle_phase.push_back(p.wiggle_phase);
  unit_direction.push_back(p.unit_direction);
  unit_cos.push_back(p.unit_cos);
  unit_sin.push_back(p.unit_sin);
  age.push_back(p.age);
  life.push_back(p.life);
}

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
  p.unit_direction = unit_direction[k];
  p.unit_cos = unit_cos[k];
  p.unit_sin = unit_sin[k];
  return p;
}

void Particles::Run::clear() {
  each_column([](auto& column) { column.clear(); });
  head = 0;
}

void Particles::Run::drop_spent() {
  const std::size_t spent = head;
  each_column([spent](auto& column) {
    column.erase(column.begin(), column.begin() + std::ptrdiff_t(spent));
  });
  head = 0;
}

void Particles::Run::keep_living() {
  const std::size_t n = born.size();
  std::size_t k = head;
  while (k < n && age[k] >= life[k]) ++k;
  head = k;
  while (k < n && age[k] < life[k]) ++k;
  if (k < n) {
    // Some died among the living: close the gaps, keeping the order.
    const std::size_t first_gap = k;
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
  if (head * 2 >= born.size()) drop_spent();
}

std::size_t Particles::System::count() const {
  std::size_t n = 0;
  for (const Run& run : runs) n += run.count();
  return n;
}

template <class F>
void Particles::System::in_order(F&& f) const {
  if (runs.size() == 1) {
    const Run& run = runs[0];
    for (std::size_t k = run.head; k < run.born.size(); ++k) f(run, k);
    return;
  }
  // Merges the runs by their making order.
  constexpr std::size_t kSmall = 16;
  std::size_t small[kSmall];
  std::vector<std::size_t> large;
  std::size_t* next = small;
  if (runs.size() > kSmall) {
    large.resize(runs.size());
    next = large.data();
  }
  for (std::size_t r = 0; r < runs.size(); ++r) next[r] = runs[r].head;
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
  systems_[id] = System{room, 0, {}, {}, 0, {}};
  return id;
}

void Particles::system_destroy(Id system) { systems_.erase(system); }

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
  Run* run = nullptr;
  for (Run& r : target.runs) {
    if (r.type == type_id) run = &r;
  }
  if (!run) {
    target.runs.emplace_back();
    run = &target.runs.back();
    run->type = type_id;
  }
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
    p.unit_direction = p.direction;
    p.unit_cos = std::cos(p.direction * kRadians);
    p.unit_sin = std::sin(p.direction * kRadians);
    run->push(p, target.made++);
  }
}

Particles::Id Particles::type_create() {
  Id id = next_type_++;
  types_[id] = Type{};
  return id;
}

void Particles::type_destroy(Id type) { types_.erase(type); }
bool Particles::type_exists(Id type) const { return types_.count(type) != 0; }

Particles::Type& Particles::type(Id id) {
  auto it = types_.find(id);
  if (it == types_.end()) {
    static Type scratch;  // writes to a destroyed type go nowhere
    scratch = Type{};
    return scratch;
  }
  return it->second;
}

void Particles::update_run(Run& run, const Type& type) {
  const std::size_t n = run.born.size();
  double* x = run.x.data();
  double* y = run.y.data();
  double* speed = run.speed.data();
  double* direction = run.direction.data();
  double* size = run.size.data();
  double* orientation = run.orientation.data();
  double* wiggle_phase = run.wiggle_phase.data();
  double* unit_direction = run.unit_direction.data();
  double* unit_cos = run.unit_cos.data();
  double* unit_sin = run.unit_sin.data();
  int* age = run.age.data();
  // The kept cosine and sine follow the direction whenever it has changed.
  for (std::size_t k = run.head; k < n; ++k) {
    if (bits_of(direction[k]) != bits_of(unit_direction[k])) {
      unit_direction[k] = direction[k];
      unit_cos[k] = std::cos(direction[k] * kRadians);
      unit_sin[k] = std::sin(direction[k] * kRadians);
    }
  }
  const double speed_incr = type.speed_incr, direction_incr = type.direction_incr;
  const double size_incr = type.size_incr, orientation_incr = type.orientation_incr;
  if (type.gravity != 0) {
    const double gravity_x = type.gravity * std::cos(type.gravity_direction * kRadians);
    const double gravity_y = type.gravity * std::sin(type.gravity_direction * kRadians);
    for (std::size_t k = run.head; k < n; ++k) {
      ++age[k];
      double vx = speed[k] * unit_cos[k];
      double vy = -speed[k] * unit_sin[k];
      vx += gravity_x;
      vy -= gravity_y;
      speed[k] = std::hypot(vx, vy);
      if (speed[k] > 0) direction[k] = std::atan2(-vy, vx) / kRadians;
      x[k] += vx;
      y[k] += vy;
      speed[k] = std::max(0.0, speed[k] + speed_incr);
      direction[k] += direction_incr;
      size[k] = std::max(0.0, size[k] + size_incr);
      orientation[k] += orientation_incr;
      wiggle_phase[k] += 0.5;
    }
  } else {
    for (std::size_t k = run.head; k < n; ++k) ++age[k];
    std::size_t k = run.head;
#if defined(__SSE2__)
    // Two particles at a time; every step is the same rounding as the one-at-a-time form below.
    const __m128d zero = _mm_setzero_pd(), half = _mm_set1_pd(0.5);
    const __m128d sign = _mm_set1_pd(-0.0);
    const __m128d dspeed = _mm_set1_pd(speed_incr), ddirection = _mm_set1_pd(direction_incr);
    const __m128d dsize = _mm_set1_pd(size_incr), dorientation = _mm_set1_pd(orientation_incr);
    for (; k + 2 <= n; k += 2) {
      const __m128d s = _mm_loadu_pd(speed + k);
      const __m128d vx = _mm_mul_pd(s, _mm_loadu_pd(unit_cos + k));
      const __m128d vy = _mm_mul_pd(_mm_xor_pd(s, sign), _mm_loadu_pd(unit_sin + k));
      _mm_storeu_pd(x + k, _mm_add_pd(_mm_loadu_pd(x + k), vx));
      _mm_storeu_pd(y + k, _mm_add_pd(_mm_loadu_pd(y + k), vy));
      // max_pd(v, 0) is v when v > 0 and 0 otherwise, as std::max(0.0, v).
      _mm_storeu_pd(speed + k, _mm_max_pd(_mm_add_pd(s, dspeed), zero));
      _mm_storeu_pd(direction + k, _mm_add_pd(_mm_loadu_pd(direction + k), ddirection));
      _mm_storeu_pd(size + k, _mm_max_pd(_mm_add_pd(_mm_loadu_pd(size + k), dsize), zero));
      _mm_storeu_pd(orientation + k,
                    _mm_add_pd(_mm_loadu_pd(orientation + k), dorientation));
      _mm_storeu_pd(wiggle_phase + k, _mm_add_pd(_mm_loadu_pd(wiggle_phase + k), half));
    }
#endif
    for (; k < n; ++k) {
      const double vx = speed[k] * unit_cos[k];
      const double vy = -speed[k] * unit_sin[k];
      x[k] += vx;
      y[k] += vy;
      speed[k] = std::max(0.0, speed[k] + speed_incr);
      direction[k] += direction_incr;
      size[k] = std::max(0.0, size[k] + size_incr);
      orientation[k] += orientation_incr;
      wiggle_phase[k] += 0.5;
    }
  }
  run.keep_living();
}

void Particles::update(std::size_t room) {
  for (auto& [id, system] : systems_) {
    if (system.room != room) continue;
    for (Run& run : system.runs) {
      auto t = types_.find(run.type);
      if (t == types_.end()) {
        run.clear();  // particles of a type that is gone vanish
        continue;
      }
      if (run.count() != 0) update_run(run, t->second);
    }
    // Runs of types that are gone are let go of.
    std::erase_if(system.runs, [this](const Run& run) {
      return run.count() == 0 && types_.count(run.type) == 0;
    });
  }
}

std::vector<std::pair<Particles::Id, double>> Particles::systems_of(std::size_t room) const {
  std::vector<std::pair<Id, double>> out;
  for (const auto& [id, system] : systems_) {
    if (system.room == room) out.emplace_back(id, system.depth);
  }
  return out;
}

void Particles::draw(Id system, const std::function<void(DrawCall)>& sink) const {
  auto it = systems_.find(system);
  if (it == systems_.end()) return;
  const System& s = it->second;
  // The type of each run, looked up once.
  constexpr std::size_t kSmall = 16;
  const Type* small[kSmall];
  std::vector<const Type*> large;
  const Type** types = small;
  if (s.runs.size() > kSmall) {
    large.resize(s.runs.size());
    types = large.data();
  }
  for (std::size_t r = 0; r < s.runs.size(); ++r) {
    auto t = types_.find(s.runs[r].type);
    types[r] = t == types_.end() ? nullptr : &t->second;
  }
  const Run* first_run = s.runs.data();
  s.in_order([&](const Run& run, std::size_t k) {
    const Type* found = types[&run - first_run];
    if (!found || !found->sprite) return;
    const Type& type = *found;
    const int age = run.age[k], life = run.life[k];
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
  std::erase_if(systems_, [room](const auto& entry) { return entry.second.room == room; });
}

void Particles::clear_all() { systems_.clear(); }

}  // namespace engine
