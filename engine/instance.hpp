// The object model: classes with single inheritance, instances with engine-held properties, and one
// virtual handler per engine event.
//
// A game class derives from its parent class and opens with ENGINE_CLASS(Name, Parent). A class
// that does not override a handler runs its parent's; an override runs the parent's by calling
// Parent::on_xxx() anywhere in its body. Classes are values (`const ClassInfo&`), so routines can
// pass them around, test instances against them and create instances of them.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "engine/assets.hpp"
#include "engine/math.hpp"

namespace engine {

class Game;
class Instance;
class StateWriter;
using InstanceId = std::uint64_t;

// The record of an asynchronous result: dialog answers, advertising results, network data.
struct AsyncEvent {
  std::map<std::string, std::variant<double, std::string>> values;
  double number(const std::string& key) const;
  std::string text(const std::string& key) const;
  bool has(const std::string& key) const { return values.count(key) != 0; }
};

// Collision handlers a class declares: "when I touch an instance of C (or a descendant), run fn".
class Collisions {
 public:
  struct Entry {
    const struct ClassInfo* with;
    std::function<void(Instance& self, Instance& other)> handler;
  };
  template <class Other, class Self>
  void on(void (Self::*fn)(Other&)) {
    entries_.push_back(Entry{&Other::static_class(), [fn](Instance& self, Instance& other) {
                               (static_cast<Self&>(self).*fn)(static_cast<Other&>(other));
                             }});
  }
  const std::vector<Entry>& entries() const { return entries_; }

 private:
  std::vector<Entry> entries_;
};

struct ClassInfo {
  std::string name;
  const ClassInfo* parent = nullptr;
  int level = 0;                           // 0 for a root class
  std::vector<const ClassInfo*> ancestry;  // ancestry[level] == this
  // The first levels of the ancestry again, null beyond the class's own level, so that a test
  // against a class of a shallow level is one comparison without a branch.
  static constexpr int kLineage = 8;
  std::array<const ClassInfo*, kLineage> lineage{};
  std::function<std::unique_ptr<Instance>()> make;
  std::string sprite;  // the class's own sprite, set before the create handler runs
  double depth = 0;
  bool persistent = false;
  // Which handlers the class (or an ancestor) overrides, so the frame skips the others.
  bool has_step = false, has_end_step = false, has_own_draw = false, has_gui_draw = false;
  bool has_timers = false, has_input = false;
  mutable bool collisions_known = false;
  mutable Collisions collisions;

  bool is_a(const ClassInfo& other) const {
    if (other.level < kLineage) return lineage[other.level] == &other;
    return other.level <= level && ancestry[other.level] == &other;
  }
};

// Every registered class, by name.
class ClassRegistry {
 public:
  static ClassRegistry& get();
  void add(const ClassInfo& info) { classes_[info.name] = &info; }
  const ClassInfo* find(const std::string& name) const;
  std::vector<std::string> names() const;

 private:
  std::map<std::string, const ClassInfo*> classes_;
};

class Instance {
 public:
  Instance() = default;
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;
  virtual ~Instance() = default;

  virtual const ClassInfo& class_info() const = 0;
  const std::string& class_name() const { return info().name; }
  bool is_a(const ClassInfo& c) const { return info().is_a(c); }
  template <class T>
  bool is_a() const {
    return is_a(T::static_class());
  }

  Game& game() const { return *game_; }
  InstanceId id() const { return id_; }
  bool alive() const { return alive_; }
  // Runs the destroy handler once; the instance takes no further part in the game, but the handler
  // that removed it runs on to its end. A second removal does nothing.
  void remove();

  // Timers 0 to 6. Setting one to n frames makes it fire n frames from now; 0 or less switches it
  // off. A timer that has just fired is not running.
  void set_timer(int timer, int frames);
  int timer(int timer) const;  // frames left, -1 when off
  bool timer_running(int t) const { return timer(t) > 0; }

  // Sets hspeed and vspeed to move toward a point at a speed.
  void move_towards_point(double px, double py, double speed);
  // The collision box at the current position and scales; empty when there is no sprite.
  Box bounding_box() const {
    if (!sprite_index) return Box{x, y, x, y};
    const Sprite& s = *sprite_index;
    const double x1 = x + (s.box.left - s.origin_x) * image_xscale;
    const double x2 = x + (s.box.right - s.origin_x) * image_xscale;
    const double y1 = y + (s.box.top - s.origin_y) * image_yscale;
    const double y2 = y + (s.box.bottom - s.origin_y) * image_yscale;
    return Box{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
  }
  // The sprite's whole area at the current position and scales (what takes pointer events).
  Box sprite_area() const;
  double sprite_width() const;
  void set_sprite(const std::string& name);
  bool has_sprite(const std::string& name) const;

  // Draws the current frame of the sprite at the position, scales, angle and opacity.
  void draw_self();

  // Engine-held properties.
  double x = 0, y = 0;
  double hspeed = 0, vspeed = 0;
  const Sprite* sprite_index = nullptr;
  double image_index = 0, image_speed = 1;
  double image_xscale = 1, image_yscale = 1;
  double image_angle = 0, image_alpha = 1;
  double depth = 0;

  // Handlers.
  virtual void on_create() {}
  virtual void on_destroy() {}
  virtual void on_step() {}
  virtual void on_end_step() {}
  virtual void on_draw() { draw_self(); }
  virtual void on_draw_gui() {}
  virtual void on_timer_0() {}
  virtual void on_timer_1() {}
  virtual void on_timer_2() {}
  virtual void on_timer_3() {}
  virtual void on_timer_4() {}
  virtual void on_timer_5() {}
  virtual void on_timer_6() {}
  virtual void on_press() {}           // the pointer went down on this instance
  virtual void on_release() {}         // the pointer went up on this instance
  virtual void on_global_release() {}  // the pointer went up anywhere
  virtual void on_global_hold() {}     // the pointer is held down, anywhere
  virtual void on_key_press(int key) { (void)key; }
  virtual void on_room_start() {}
  virtual void on_room_end() {}
  virtual void on_game_end() {}
  virtual void on_window_resize() {}
  virtual void on_async_dialog(const AsyncEvent& event) { (void)event; }
  virtual void on_async_social(const AsyncEvent& event) { (void)event; }
  virtual void on_async_network(const AsyncEvent& event) { (void)event; }
  virtual void on_user_event_0() {}
  virtual void declare_collisions(Collisions& collisions) const { (void)collisions; }
  // Writes the class's own fields for state dumps; a child calls its parent's first.
  virtual void dump_fields(StateWriter& out) const { (void)out; }

 private:
  friend class Game;
  void fire_timer(int timer);
  // The class as the game recorded it at creation; an instance made outside the game asks itself.
  const ClassInfo& info() const { return class_ ? *class_ : class_info(); }
  Game* game_ = nullptr;
  const ClassInfo* class_ = nullptr;
  InstanceId id_ = 0;
  bool alive_ = true;
  bool persistent_ = false;
  std::size_t room_ = 0;
  std::int64_t born_ = 0;  // phase stamp of creation
  std::array<std::int64_t, 7> timer_due_{-1, -1, -1, -1, -1, -1, -1};
};

template <class T>
const ClassInfo& make_class_info(const char* name);

// Keys the engine passes to on_key_press.
inline constexpr int kKeyBack = 8;  // Backspace on desktop, the back button on phones
inline constexpr int kKeyS = 'S';

}  // namespace engine

// Opens a game class: names it and its parent class.
#define ENGINE_CLASS(Name, Parent)                                                   \
 public:                                                                             \
  using parent_class = Parent;                                                       \
  static const ::engine::ClassInfo& static_class() {                                 \
    static const ::engine::ClassInfo& info = ::engine::make_class_info<Name>(#Name); \
    return info;                                                                     \
  }                                                                                  \
  const ::engine::ClassInfo& class_info() const override { return static_class(); }

// Registers a class by name at program start (put it in the class's .cpp file).
#define ENGINE_REGISTER(Name) \
  [[maybe_unused]] static const ::engine::ClassInfo& engine_registered_##Name = Name::static_class()

namespace engine {

namespace detail {
template <class T, class F>
constexpr bool overrides(F T::*) {
  return !std::is_same_v<T, Instance>;
}
}  // namespace detail

template <class T>
const ClassInfo& make_class_info(const char* name) {
  auto* info = new ClassInfo;  // lives for the whole program, like the class itself
  info->name = name;
  using Parent = typename T::parent_class;
  if constexpr (requires { Parent::static_class(); }) {
    info->parent = &Parent::static_class();
    info->level = info->parent->level + 1;
    info->ancestry = info->parent->ancestry;
  }
  info->ancestry.push_back(info);
  for (int k = 0; k <= info->level && k < ClassInfo::kLineage; ++k) {
    info->lineage[k] = info->ancestry[k];
  }
  if constexpr (std::is_abstract_v<T>) {
    info->make = nullptr;
  } else {
    info->make = [] { return std::unique_ptr<Instance>(new T); };
  }
  if constexpr (requires { T::class_sprite; }) info->sprite = T::class_sprite;
  if constexpr (requires { T::class_depth; }) info->depth = T::class_depth;
  if constexpr (requires { T::class_persistent; }) info->persistent = T::class_persistent;
  using detail::overrides;
  info->has_step = overrides(&T::on_step);
  info->has_end_step = overrides(&T::on_end_step);
  info->has_own_draw = overrides(&T::on_draw);
  info->has_gui_draw = overrides(&T::on_draw_gui);
  info->has_timers = overrides(&T::on_timer_0) || overrides(&T::on_timer_1) ||
                     overrides(&T::on_timer_2) || overrides(&T::on_timer_3) ||
                     overrides(&T::on_timer_4) || overrides(&T::on_timer_5) ||
                     overrides(&T::on_timer_6);
  info->has_input = overrides(&T::on_press) || overrides(&T::on_release) ||
                    overrides(&T::on_global_release) || overrides(&T::on_global_hold);
  ClassRegistry::get().add(*info);
  return *info;
}

}  // namespace engine
