#include "engine/particles.hpp"

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace engine {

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

// Sets the particle's kept cosine and sine for its current direction, unless they are for it already.
void point_unit(Particles::Particle& p) {
  if (std::bit_cast<std::uint64_t>(p.direction) == std::bit_cast<std::uint64_t>(p.unit_direction)) {
    return;
  }
  p.unit_direction = p.direction;
  p.unit_cos = std::cos(p.direction * kRadians);
  p.unit_sin = std::sin(p.direction * kRadians);
}
}  // namespace

void Particles::System::drop_spent() const {
  particles.erase(particles.begin(), particles.begin() + std::ptrdiff_t(head));
  head = 0;
}

Particles::Id Particles::system_create(std::size_t room) {
  Id id = next_system_++;
  systems_[id] = System{room, 0, {}, {}, 0};
  return id;
}

void Particles::system_destroy(Id system) { systems_.erase(system); }

void Particles::system_clear(Id system) {
  auto it = systems_.find(system);
  if (it != systems_.end()) {
    it->second.particles.clear();
    it->second.head = 0;
  }
}

void Particles::system_depth(Id system, double depth) {
  auto it = systems_.find(system);
  if (it != systems_.end()) it->second.depth = depth;
}

bool Particles::system_exists(Id system) const { return systems_.count(system) != 0; }

std::size_t Particles::particle_count(Id system) const {
  auto it = systems_.find(system);
  return it == systems_.end() ? 0 : it->second.particles.size() - it->second.head;
}

const std::vector<Particles::Particle>& Particles::system_particles(Id system) const {
  static const std::vector<Particle> none;
  auto it = systems_.find(system);
  if (it == systems_.end()) return none;
  it->second.drop_spent();
  return it->second.particles;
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
  const Emitter& e = it->second.emitters[emitter];
  const Type& type = t->second;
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
    it->second.particles.push_back(p);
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

void Particles::update(std::size_t room) {
  // The types met in this update, by the low bits of their ids: bursts of several types interleave
  // in a system, so most particles find their type here instead of in the map.
  struct Known {
    Id id = -1;
    const Type* type = nullptr;
    double gravity_x = 0, gravity_y = 0;  // the type's pull per frame
  };
  constexpr std::size_t kKnown = 64;
  std::array<Known, kKnown> known{};
  auto look_up = [&](Id id) -> const Known& {
    Known& slot = known[std::size_t(id) % kKnown];
    if (slot.id != id || slot.id < 0) {
      auto t = types_.find(id);
      slot = Known{id, t == types_.end() ? nullptr : &t->second, 0, 0};
      if (slot.type && slot.type->gravity != 0) {
        slot.gravity_x = slot.type->gravity * std::cos(slot.type->gravity_direction * kRadians);
        slot.gravity_y = slot.type->gravity * std::sin(slot.type->gravity_direction * kRadians);
      }
    }
    return slot;
  };
  for (auto& [id, system] : systems_) {
    if (system.room != room) continue;
    auto& list = system.particles;
    std::size_t kept = system.head;
    bool leading = true;  // every particle so far has died
    for (std::size_t k = system.head; k < list.size(); ++k) {
      Particle& p = list[k];
      const Known& known_type = look_up(p.type);
      if (!known_type.type || ++p.age >= p.life) {
        if (leading) kept = system.head = k + 1;
        continue;
      }
      leading = false;
      const Type& type = *known_type.type;
      point_unit(p);
      double vx = p.speed * p.unit_cos;
      double vy = -p.speed * p.unit_sin;
      if (type.gravity != 0) {
        vx += known_type.gravity_x;
        vy -= known_type.gravity_y;
        p.speed = std::hypot(vx, vy);
        if (p.speed > 0) p.direction = std::atan2(-vy, vx) / kRadians;
      }
      p.x += vx;
      p.y += vy;
      p.speed = std::max(0.0, p.speed + type.speed_incr);
      p.direction += type.direction_incr;
      p.size = std::max(0.0, p.size + type.size_incr);
      p.orientation += type.orientation_incr;
      p.wiggle_phase += 0.5;
      if (kept != k) list[kept] = p;
      ++kept;
    }
    list.resize(kept);
    if (system.head * 2 >= list.size()) system.drop_spent();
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
  Id last_type = -1;
  const Type* last = nullptr;
  bool first = true;
  const auto& list = it->second.particles;
  for (std::size_t k = it->second.head; k < list.size(); ++k) {
    const Particle& p = list[k];
    if (first || p.type != last_type) {
      auto t = types_.find(p.type);
      last_type = p.type;
      last = t == types_.end() ? nullptr : &t->second;
      first = false;
    }
    if (!last || !last->sprite) continue;
    const Type& type = *last;
    double life_t = p.life > 0 ? double(p.age) / p.life : 1;
    DrawCall call;
    call.kind = DrawCall::Kind::sprite;
    call.sprite = type.sprite;
    int frames = type.sprite->frames;
    call.frame = (type.animate || type.stretch) && frames > 1
                     ? std::min(frames - 1, static_cast<int>(life_t * frames))
                     : 0;
    // Without a wiggle the sine would only be multiplied by 0.
    double wiggle = type.size_wiggle != 0 ? type.size_wiggle * std::sin(p.wiggle_phase) : 0.0;
    double size = std::max(0.0, p.size + wiggle);
    call.x = p.x;
    call.y = p.y;
    call.xscale = size * type.scale_x;
    call.yscale = size * type.scale_y;
    call.angle = p.orientation + (type.orientation_relative ? p.direction : 0);
    call.colour = course(type.colour, life_t);
    call.alpha = course(type.alpha, life_t);
    call.blend = type.blend;
    sink(std::move(call));
  }
}

void Particles::clear_room(std::size_t room) {
  std::erase_if(systems_, [room](const auto& entry) { return entry.second.room == room; });
}

void Particles::clear_all() { systems_.clear(); }

}  // namespace engine
