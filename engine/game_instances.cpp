/*
 * Creates, finds, removes and positions instances. owned_ holds the objects, while order_, the
 * room lists and by_id_ hold plain pointers to them. order_ is sorted by id, and order_classes_
 * must match it position by position, since class queries read only the latter. Removal merely
 * marks an instance dead and compact frees it later, so code walking these lists has to test
 * alive_.
 */
#include <algorithm>
#include <cmath>
#include <iterator>
#include <numbers>

#include "engine/game.hpp"
#include "engine/game_internal.hpp"

namespace engine {

// ---------------------------------------------------------------- instances

Instance* Game::create(const ClassInfo& cls, double x, double y) {
  if (!cls.make) fatal_error("cannot create an instance of the abstract class " + cls.name);
  std::unique_ptr<Instance> made = cls.make();
  Instance* inst = made.get();
  // Game, id, room and class are set before any handler runs, because handlers such as on_create
  // may use them.
  inst->game_ = this;
  inst->id_ = next_id_++;
  inst->x = x;
  inst->y = y;
  inst->depth = cls.depth;
  inst->persistent_ = cls.persistent;
  inst->room_ = current_room_;
  inst->class_ = &inst->class_info();
  if (!cls.sprite.empty()) inst->sprite_index = sprite(cls.sprite);
  // Collisions are declared once per class, by the first instance made, and kept in the ClassInfo.
  if (!cls.collisions_known) {
    cls.collisions_known = true;
    inst->declare_collisions(cls.collisions);
  }
  owned_.push_back(std::move(made));
  list_of(*inst).push_back(inst);
  // Appending leaves existing positions unchanged, so order_epoch_ stays as it is and members_of
  // only has to scan the new tail.
  order_.push_back(inst);  // the newest id, so creation order holds
  order_classes_.push_back(inst->class_);
  by_id_[inst->id_] = inst;
  // Comes last, when the instance is fully registered; the handler may create others or remove
  // this one.
  inst->on_create();
  return inst;
}

// Gives null for a removed instance at once, because remove erases the id without waiting for
// compact.
Instance* Game::find(InstanceId id) const {
  auto it = by_id_.find(id);
  return it == by_id_.end() ? nullptr : it->second;
}

void Game::rebuild_order() {
  // Both lists grow by appending and ids grow with every creation, so each list is in id order.
  const auto& room_list = current().instances;
  order_.clear();
  order_.reserve(persistent_.size() + room_list.size());
  std::merge(persistent_.begin(), persistent_.end(), room_list.begin(), room_list.end(),
             std::back_inserter(order_),
             [](const Instance* a, const Instance* b) { return a->id_ < b->id_; });
  order_classes_.clear();
  for (const Instance* i : order_) order_classes_.push_back(i->class_);
  // Positions have changed, so the cached member lists become stale.
  ++order_epoch_;
}

std::vector<Instance*> Game::instances() const {
  std::vector<Instance*> out;
  out.reserve(order_.size());
  for (Instance* i : order_) {
    if (i->alive_) out.push_back(i);
  }
  return out;
}

std::size_t Game::instance_count() const {
  return std::size_t(
      std::count_if(order_.begin(), order_.end(), [](const Instance* i) { return i->alive_; }));
}

// Returns the positions in order_ of the instances of cls and its subclasses, in ascending order.
// The list is cached per class: a new epoch starts it afresh, otherwise only positions from
// scanned onward are tested. Dead instances may be included.
const Game::Members& Game::members_of(const ClassInfo& cls) const {
  Members* found = nullptr;
  for (Members& m : members_) {
    if (m.cls == &cls) {
      found = &m;
      break;
    }
  }
  if (!found) {
    members_.emplace_back();
    found = &members_.back();
    found->cls = &cls;
  }
  Members& m = *found;
  if (m.epoch != order_epoch_) {
    m.at.clear();
    m.scanned = 0;
    m.epoch = order_epoch_;
  }
  // The class is tested without touching the instance: it sits beside the instance list.
  const std::size_t size = order_.size();
  if (cls.level < ClassInfo::kLineage) {
    // Without a branch: every position is written, and the count moves on past the members.
    const int level = cls.level;
    // Each position is written at n, and n advances only on a match. With matches at 1 and 3 of
    // four, slot 0 receives 0 then 1, slot 1 receives 2 then 3, and the final resize to 2 leaves
    // {1, 3}.
    std::size_t n = m.at.size();
    m.at.resize(n + (size - m.scanned));
    for (; m.scanned < size; ++m.scanned) {
      m.at[n] = m.scanned;
      n += order_classes_[m.scanned]->lineage[level] == &cls ? 1 : 0;
    }
    m.at.resize(n);
    return m;
  }
  // Classes too deep for the lineage table need the general test.
  for (; m.scanned < size; ++m.scanned) {
    if (order_classes_[m.scanned]->is_a(cls)) m.at.push_back(m.scanned);
  }
  return m;
}

Instance* Game::first(const ClassInfo& cls) const {
  for (std::size_t k : members_of(cls).at) {
    if (order_[k]->alive_) return order_[k];
  }
  return nullptr;
}

std::vector<Instance*> Game::all(const ClassInfo& cls) const {
  std::vector<Instance*> out;
  for (std::size_t k : members_of(cls).at) {
    if (order_[k]->alive_) out.push_back(order_[k]);
  }
  return out;
}

void Game::remove_all(const ClassInfo& cls) {
  // Those present now: destroy handlers may create and remove other instances meanwhile (which
  // extends the list, so it is walked by position).
  const std::size_t count = order_.size();
  const Members& members = members_of(cls);
  // members may grow during the walk if a handler creates instances and queries this class.
  // Positions ascend, so the first one at count or beyond ends it.
  for (std::size_t m = 0; m < members.at.size() && members.at[m] < count; ++m) {
    Instance* i = order_[members.at[m]];
    if (i->alive_) i->remove();
  }
}

// Instances without a sprite do not count as meeting anything.
bool Game::any_meets(const ClassInfo& cls, const Box& rect, const Instance* except) const {
  for (std::size_t k : members_of(cls).at) {
    const Instance* i = order_[k];
    if (i->alive_ && i != except && i->sprite_index && i->bounding_box().meets(rect)) return true;
  }
  return false;
}

void Instance::remove() {
  if (!alive_) return;
  // Cleared before on_destroy, so a handler that calls remove again returns immediately.
  alive_ = false;
  game_->removed_ = true;
  game_->by_id_.erase(id_);
  on_destroy();
}

// Stores an absolute due time on the instance's clock. Zero or negative frames disarm the timer.
void Instance::set_timer(int t, int frames) {
  if (t < 0 || t > 6) return;
  timer_due_[t] = frames > 0 ? game_->clock_of(*this) + frames : -1;
}

int Instance::timer(int t) const {
  if (t < 0 || t > 6 || timer_due_[t] < 0) return -1;
  auto left = timer_due_[t] - game_->clock_of(*this);
  return left > 0 ? static_cast<int>(left) : -1;
}

void Instance::fire_timer(int t) {
  // Disarmed before the handler runs, so the handler can set the same timer again.
  timer_due_[t] = -1;
  switch (t) {
    case 0:
      on_timer_0();
      break;
    case 1:
      on_timer_1();
      break;
    case 2:
      on_timer_2();
      break;
    case 3:
      on_timer_3();
      break;
    case 4:
      on_timer_4();
      break;
    case 5:
      on_timer_5();
      break;
    case 6:
      on_timer_6();
      break;
  }
}

void Instance::move_towards_point(double px, double py, double speed) {
  double direction = point_direction(x, y, px, py) * std::numbers::pi / 180.0;
  hspeed = speed * std::cos(direction);
  // Room y grows downwards, hence the minus sign: a direction of 90 degrees gives a vspeed of
  // -speed, which is up.
  vspeed = -speed * std::sin(direction);
}

// Maps a rectangle in sprite pixels to room coordinates around the origin, ignoring rotation; the
// instance must have a sprite. A negative scale swaps the sides, so min and max reorder them: x
// 100, origin 8, width 32 and scale -1 give 108 and 76, stored as 76 to 108.
static Box scaled(const Instance& i, double left, double top, double right, double bottom) {
  const Sprite& s = *i.sprite_index;
  double x1 = i.x + (left - s.origin_x) * i.image_xscale;
  double x2 = i.x + (right - s.origin_x) * i.image_xscale;
  double y1 = i.y + (top - s.origin_y) * i.image_yscale;
  double y2 = i.y + (bottom - s.origin_y) * i.image_yscale;
  return Box{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
}

Box Instance::sprite_area() const {
  if (!sprite_index) return Box{x, y, x, y};
  return scaled(*this, 0, 0, sprite_index->width, sprite_index->height);
}

// Negative when the sprite is mirrored by a negative image_xscale.
double Instance::sprite_width() const {
  return sprite_index ? sprite_index->width * image_xscale : 0;
}

// image_index is kept; if it lies past the new sprite's last frame, draw_sprite wraps it.
void Instance::set_sprite(const std::string& name) { sprite_index = game_->sprite(name); }

bool Instance::has_sprite(const std::string& name) const {
  return sprite_index && sprite_index->name == name;
}

void Instance::draw_self() {
  if (sprite_index) {
    game_->draw_sprite(sprite_index, image_index, x, y, image_xscale, image_yscale, image_angle,
                       kWhite, image_alpha);
  }
}

}  // namespace engine
