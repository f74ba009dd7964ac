/*
 * Runs a game made of rooms and instances, one frame per call of run_frame. A frame takes the
 * queued input, goes through async events, timers, input handlers, steps, movement, collisions,
 * animation and drawing, and ends with the room change that was asked for. The phases walk order_,
 * the persistent and current-room instances in id order, with order_classes_ kept beside it
 * position by position. A removed instance is marked dead and stays in memory until compact runs
 * at the end of the frame, so loops check alive_. The rest parses room files and writes state and
 * draw calls as JSON.
 */
#include "engine/game.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <limits>
#include <numbers>
#include <sstream>
#include <stdexcept>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/dialogs.hpp"
#include "engine/particles.hpp"

namespace engine {

// ---------------------------------------------------------------- small pieces

const char* platform_name(Platform p) {
  switch (p) {
    case Platform::desktop:
      return "desktop";
    case Platform::android:
      return "android";
    case Platform::ios:
      return "ios";
    case Platform::win8:
      return "win8";
  }
  // Reached only with a value that is none of the enumerators, such as one cast from an integer.
  return "desktop";
}

// Compares with platform_name, so both directions share one set of names. The match is exact:
// "Android" gives nullopt.
std::optional<Platform> parse_platform(const std::string& name) {
  for (Platform p : {Platform::desktop, Platform::android, Platform::ios, Platform::win8}) {
    if (name == platform_name(p)) return p;
  }
  return std::nullopt;
}

// A missing key reads as 0. Text goes through atof, which takes a leading number: "12px" reads as
// 12 and "px" as 0.
double AsyncEvent::number(const std::string& key) const {
  auto it = values.find(key);
  if (it == values.end()) return 0;
  if (auto* d = std::get_if<double>(&it->second)) return *d;
  return std::atof(std::get<std::string>(it->second).c_str());
}

// A missing key and an empty text look the same to the caller.
std::string AsyncEvent::text(const std::string& key) const {
  auto it = values.find(key);
  if (it == values.end()) return "";
  if (auto* s = std::get_if<std::string>(&it->second)) return *s;
  return number_text(std::get<double>(it->second));
}

ClassRegistry& ClassRegistry::get() {
  // A local static is built on the first call, so the registry is ready even for a caller that
  // runs during static initialisation.
  static ClassRegistry registry;
  return registry;
}

const ClassInfo* ClassRegistry::find(const std::string& name) const {
  auto it = classes_.find(name);
  return it == classes_.end() ? nullptr : it->second;
}

std::vector<std::string> ClassRegistry::names() const {
  std::vector<std::string> out;
  for (const auto& [name, info] : classes_) out.push_back(name);
  return out;
}

// A room line starts a new room, and the background and place lines after it belong to that room.
// A failure gives an empty list and fills error; on success error is left untouched, so it should
// be empty before the call.
std::vector<RoomDef> parse_rooms(const std::string& text, std::string& error) {
  std::vector<RoomDef> rooms;
  std::istringstream in(text);
  std::string line;
  int number = 0;
  auto fail = [&](const std::string& why) {
    error = "rooms line " + std::to_string(number) + ": " + why;
    return std::vector<RoomDef>{};
  };
  while (std::getline(in, line)) {
    ++number;
    // Cuts a comment off. Without a '#' find returns npos and substr keeps the whole line. Lines
    // left blank are skipped but still counted, so error messages give the line as an editor shows
    // it.
    line = line.substr(0, line.find('#'));
    std::istringstream words(line);
    std::string word;
    if (!(words >> word)) continue;
    if (word == "room") {
      RoomDef room;
      if (!(words >> room.name)) return fail("a room needs a name");
      // Settings may come in any order, each keyword followed by its values, as in "room cave
      // speed 30 size 640 480". The values are read into the room and not into word, so word still
      // holds the keyword for the error message.
      while (words >> word) {
        bool ok = true;
        if (word == "persistent")
          room.persistent = true;
        else if (word == "speed")
          ok = bool(words >> room.speed) && room.speed > 0;
        else if (word == "size")
          ok = bool(words >> room.width >> room.height);
        else if (word == "view")
          ok = bool(words >> room.view.x >> room.view.y >> room.view.w >> room.view.h) &&
               room.view.w > 0 && room.view.h > 0;
        else if (word == "colour")
          ok = bool(words >> room.colour);
        else
          return fail("unknown room setting " + word);
        if (!ok) return fail("bad value for " + word);
      }
      rooms.push_back(room);
    } else if (rooms.empty()) {
      return fail("\"" + word + "\" before the first room");
    } else if (word == "background") {
      BackgroundDef bg;
      if (!(words >> bg.sprite)) return fail("a background needs a sprite");
      // The speed is optional; without it the layer keeps the default of BackgroundDef.
      if (words >> word) {
        if (word != "hspeed" || !(words >> bg.hspeed)) return fail("bad background setting");
      }
      rooms.back().backgrounds.push_back(bg);
    } else if (word == "place") {
      Placement p;
      if (!(words >> p.class_name >> p.x >> p.y)) return fail("place needs CLASS X Y");
      rooms.back().instances.push_back(p);
    } else {
      return fail("unknown line " + word);
    }
  }
  // A text of nothing but comments and blank lines is a failure too.
  if (rooms.empty()) error = "no rooms";
  return rooms;
}

std::vector<RoomDef> load_rooms(const std::filesystem::path& file, std::string& error) {
  std::ifstream in(file);
  if (!in) {
    error = "cannot read " + file.string();
    return {};
  }
  std::stringstream text;
  text << in.rdbuf();
  return parse_rooms(text.str(), error);
}

// ---------------------------------------------------------------- the game

struct Game::RoomState {
  // Points into room_defs_, so that vector must not change size once the constructor has made the
  // states.
  const RoomDef* def;
  // Set while the room holds its placed instances. Clearing it makes the next enter_room place
  // them again.
  bool built = false;
  std::int64_t clock = 0;  // frames this room has run; stands still while another room is shown
  std::vector<Instance*> instances;
  // One entry for each background of the room, filled when the room is built; the index is the
  // layer number.
  std::vector<double> background_speed, background_offset;
};

Game::Game(GameConfig config, std::vector<RoomDef> rooms, std::unique_ptr<Backend> backend)
    : config_(std::move(config)),
      room_defs_(std::move(rooms)),
      backend_(std::move(backend)),
      assets_(config_.asset_dir),
      storage_(config_.data_dir, [this](const std::string& line) { log(line); }),
      random_(1),
      effects_random_(12345),
      particles_(std::make_unique<Particles>(effects_random_)),
      dialogs_(std::make_unique<Dialogs>(*this)),
      record_draws_(config_.record_draws) {
  // A seed of 0 counts as no seed unless seed_given says it was asked for. Particles have a
  // generator of their own with a fixed seed, so the numbers they take do not shift the sequence
  // of random_.
  if (config_.seed != 0 || config_.seed_given) {
    random_.set_seed(config_.seed);
  } else {
    random_.randomize();
  }
  // current() indexes rooms_ without a check, so there has to be at least one room.
  if (room_defs_.empty()) {
    RoomDef empty;
    empty.name = "empty_room";
    room_defs_.push_back(empty);
  }
  for (const auto& def : room_defs_) {
    auto state = std::make_unique<RoomState>();
    state->def = &def;
    rooms_.push_back(std::move(state));
  }
  for (const auto& error : assets_.errors()) log("assets: " + error);
}

Game::~Game() = default;

Game::RoomState& Game::current() { return *rooms_[current_room_]; }
const Game::RoomState& Game::current() const { return *rooms_[current_room_]; }
const RoomDef& Game::room() const { return *current().def; }

void Game::log(const std::string& line) const {
  if (config_.log) config_.log(line);
}

// A clock set in clock_ takes the place of the backend's.
std::int64_t Game::micros() const { return clock_ ? clock_() : backend_->micros(); }

// An empty name means "no sprite" and is not reported.
const Sprite* Game::sprite(const std::string& name) const {
  const Sprite* s = assets_.sprite(name);
  if (!s && !name.empty()) {
    // A missing sprite draws nothing and has no box; say so once.
    auto& reported = missing_sprites_;
    if (std::find(reported.begin(), reported.end(), name) == reported.end()) {
      reported.push_back(name);
      log("assets: no sprite " + name);
    }
  }
  return s;
}

// Does not return: the exception leaves through the handler and the frame that called it.
void Game::fatal_error(const std::string& message) {
  log("fatal error: " + message);
  throw std::runtime_error(message);
}

// The time that timers count in. A persistent instance counts game frames, as it goes along from
// room to room. Others count the frames of their own room, so their timers stand still while
// another room is shown.
std::int64_t Game::clock_of(const Instance& i) const {
  return i.persistent_ ? frame_ : rooms_[i.room_]->clock;
}

std::vector<Instance*>& Game::list_of(const Instance& i) {
  return i.persistent_ ? persistent_ : rooms_[i.room_]->instances;
}

// ---------------------------------------------------------------- instances

Instance* Game::create(const ClassInfo& cls, double x, double y) {
  // The exception is thrown before anything is registered, so a failed create leaves the lists as
  // they were.
  if (!cls.make) fatal_error("cannot create an instance of the abstract class " + cls.name);
  std::unique_ptr<Instance> made = cls.make();
  Instance* inst = made.get();
  inst->game_ = this;
  inst->id_ = next_id_++;
  inst->x = x;
  inst->y = y;
  inst->depth = cls.depth;
  inst->persistent_ = cls.persistent;
  // list_of picks the list from persistent_ and room_, so both must be set before the instance is
  // added below.
  inst->room_ = current_room_;
  inst->class_ = &inst->class_info();
  if (!cls.sprite.empty()) inst->sprite_index = sprite(cls.sprite);
  // The first instance of a class declares the collisions for the whole class; later ones reuse
  // the entries. run_collisions reads them through the class and not through the instance.
  if (!cls.collisions_known) {
    cls.collisions_known = true;
    inst->declare_collisions(cls.collisions);
  }
  owned_.push_back(std::move(made));
  list_of(*inst).push_back(inst);
  order_.push_back(inst);  // the newest id, so creation order holds
  order_classes_.push_back(inst->class_);
  by_id_[inst->id_] = inst;
  // Runs last, when the instance is fully listed: on_create can look itself up, create others,
  // which get larger ids and later positions, or remove itself. In that last case the returned
  // pointer is to a dead instance.
  inst->on_create();
  return inst;
}

// Every place that marks an instance dead also takes it out of by_id_, so a hit is a living
// instance and a stale id gives null.
Instance* Game::find(InstanceId id) const {
  auto it = by_id_.find(id);
  return it == by_id_.end() ? nullptr : it->second;
}

void Game::rebuild_order() {
  // Both lists grow by appending and ids grow with every creation, so each list is in id order.
  const auto& room_list = current().instances;
  // Merging keeps the id order without a sort: persistent ids 2 and 9 with room ids 4 and 5 give
  // 2, 4, 5, 9.
  order_.clear();
  order_.reserve(persistent_.size() + room_list.size());
  std::merge(persistent_.begin(), persistent_.end(), room_list.begin(), room_list.end(),
             std::back_inserter(order_),
             [](const Instance* a, const Instance* b) { return a->id_ < b->id_; });
  order_classes_.clear();
  for (const Instance* i : order_) order_classes_.push_back(i->class_);
  // Positions have changed, so the lists cached by members_of are stale. Appending does not need
  // this, since earlier positions stay as they were.
  ++order_epoch_;
}

template <class F>
void Game::each(F&& fn) {
  // Only those present now take part: instances created while the phase runs are appended beyond
  // `count` and wait for the next phase.
  const std::size_t count = order_.size();
  // Walks by position and not by iterator, because a create inside fn appends to order_ and may
  // move its storage.
  for (std::size_t k = 0; k < count; ++k) {
    // Checked at each turn, since an earlier call of fn may have removed this instance.
    Instance* i = order_[k];
    if (i->alive_) fn(*i);
  }
}

template <class W, class F>
void Game::each_where(W&& wants, F&& fn) {
  const std::size_t count = order_.size();
  for (std::size_t k = 0; k < count; ++k) {
    // The class is asked before the instance is loaded, so instances without the handler cost no
    // access to their memory. A class whose flag is off does not get the call even if it has the
    // method.
    if (!wants(*order_classes_[k])) continue;
    Instance* i = order_[k];
    if (i->alive_) fn(*i);
  }
}

// Returns a copy, so the caller can create instances while walking it. Ones removed meanwhile stay
// in the copy.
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

// Gives the positions in order_ held by the class and its descendants, in ascending order. The
// result is cached per class and extended on demand: only positions added since the last call are
// scanned. It may include dead instances, so callers check alive_.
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
  // After a rebuild or a compaction the old positions mean nothing, so the scan starts again from
  // 0.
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
    // Makes room for the case that every new position is a member, then trims. With 2 members
    // known and positions 4 and 5 new, of which only 4 belongs, at[2] gets 4 and n becomes 3,
    // at[3] gets 5 and n stays 3, and the resize drops the 5.
    std::size_t n = m.at.size();
    m.at.resize(n + (size - m.scanned));
    for (; m.scanned < size; ++m.scanned) {
      m.at[n] = m.scanned;
      n += order_classes_[m.scanned]->lineage[level] == &cls ? 1 : 0;
    }
    m.at.resize(n);
    return m;
  }
  // Classes too deep for the lineage table are tested with is_a, one by one.
  for (; m.scanned < size; ++m.scanned) {
    if (order_classes_[m.scanned]->is_a(cls)) m.at.push_back(m.scanned);
  }
  return m;
}

// Positions are in id order, so this is the oldest living member, or null when there is none.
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
  // The size is read afresh each time round because the list may grow, while the test against
  // count keeps newcomers out.
  for (std::size_t m = 0; m < members.at.size() && members.at[m] < count; ++m) {
    Instance* i = order_[members.at[m]];
    if (i->alive_) i->remove();
  }
}

// Instances without a sprite have no box and are passed over. except lets a caller leave itself
// out of the search.
bool Game::any_meets(const ClassInfo& cls, const Box& rect, const Instance* except) const {
  for (std::size_t k : members_of(cls).at) {
    const Instance* i = order_[k];
    if (i->alive_ && i != except && i->sprite_index && i->bounding_box().meets(rect)) return true;
  }
  return false;
}

void Instance::remove() {
  // Makes a second call harmless, including one made from inside on_destroy.
  if (!alive_) return;
  // Marked dead and dropped from by_id_ before on_destroy runs, so the handler and whatever it
  // calls no longer find this instance. The object itself lives on until compact, which removed_
  // asks for.
  alive_ = false;
  game_->removed_ = true;
  game_->by_id_.erase(id_);
  on_destroy();
}

// Stores the clock value at which the timer is due: 5 frames set at clock 100 is due at 105. Zero
// or less switches the timer off, and an index outside 0 to 6 is ignored.
void Instance::set_timer(int t, int frames) {
  if (t < 0 || t > 6) return;
  timer_due_[t] = frames > 0 ? game_->clock_of(*this) + frames : -1;
}

// Frames left, or -1 when the timer is off, already due or out of range.
int Instance::timer(int t) const {
  if (t < 0 || t > 6 || timer_due_[t] < 0) return -1;
  auto left = timer_due_[t] - game_->clock_of(*this);
  return left > 0 ? static_cast<int>(left) : -1;
}

void Instance::fire_timer(int t) {
  // Switched off before the handler runs, so that a handler can set the same timer again and have
  // the new value stay.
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
  // Screen y grows downwards, so the vertical part is negated: direction 90 at speed 4 gives a
  // vspeed of -4, which moves up.
  vspeed = -speed * std::sin(direction);
}

// Maps a box in sprite pixels to room coordinates around the sprite's origin; image_angle plays no
// part. The caller must make sure there is a sprite.
static Box scaled(const Instance& i, double left, double top, double right, double bottom) {
  const Sprite& s = *i.sprite_index;
  double x1 = i.x + (left - s.origin_x) * i.image_xscale;
  double x2 = i.x + (right - s.origin_x) * i.image_xscale;
  double y1 = i.y + (top - s.origin_y) * i.image_yscale;
  double y2 = i.y + (bottom - s.origin_y) * i.image_yscale;
  // A negative scale swaps the edges, so they are sorted. A sprite 32 wide with origin 16 at x 100
  // and xscale -1 gives 116 and 84, stored as 84 to 116.
  return Box{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
}

Box Instance::sprite_area() const {
  // Without a sprite the area is an empty box at the instance's position.
  if (!sprite_index) return Box{x, y, x, y};
  return scaled(*this, 0, 0, sprite_index->width, sprite_index->height);
}

// Negative when the sprite is mirrored: 32 pixels at xscale -1 gives -32.
double Instance::sprite_width() const {
  return sprite_index ? sprite_index->width * image_xscale : 0;
}

// An unknown name leaves the instance without a sprite, which also takes it out of collisions.
// image_index is kept.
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

// ---------------------------------------------------------------- rooms

bool Game::room_exists(const std::string& name) const {
  return std::any_of(room_defs_.begin(), room_defs_.end(),
                     [&](const RoomDef& r) { return r.name == name; });
}

std::vector<std::string> Game::room_names() const {
  std::vector<std::string> names;
  for (const auto& r : room_defs_) names.push_back(r.name);
  return names;
}

// Only notes the request; the change happens in end_of_frame, so the rest of the frame still runs
// in the old room. An unknown name is logged and leaves an earlier request standing.
void Game::goto_room(const std::string& name) {
  if (!room_exists(name)) {
    log("no room named " + name);
    return;
  }
  pending_ = Pending::room;
  pending_room_ = name;
}

// These share one pending slot with goto_room, so the last request made in a frame wins.
void Game::goto_next_room() { pending_ = Pending::next_room; }
void Game::restart_room() { pending_ = Pending::restart_room; }
void Game::restart_game() { pending_ = Pending::restart_game; }
void Game::end_game() { pending_ = Pending::end_game; }

// A layer the room does not have reads as 0, and setting its speed does nothing.
double Game::background_hspeed(int layer) const {
  const auto& speeds = current().background_speed;
  return layer >= 0 && std::size_t(layer) < speeds.size() ? speeds[layer] : 0;
}

void Game::set_background_hspeed(int layer, double speed) {
  auto& speeds = current().background_speed;
  if (layer >= 0 && std::size_t(layer) < speeds.size()) speeds[layer] = speed;
}

double Game::background_offset(int layer) const {
  const auto& offsets = current().background_offset;
  return layer >= 0 && std::size_t(layer) < offsets.size() ? offsets[layer] : 0;
}

void Game::start() {
  // run_frame calls this too, so an explicit start before the first frame does not enter the room
  // twice.
  if (started_) return;
  started_ = true;
  enter_room(0);
}

void Game::enter_room(std::size_t index) {
  current_room_ = index;
  // Must follow the change of current_room_ and come before the placements, because create appends
  // to order_ and expects it to hold this room.
  rebuild_order();
  RoomState& r = current();
  draw_enabled_ = true;
  // A persistent room that was built before is skipped here: its instances, clock and background
  // offsets are as they were left.
  if (!r.built) {
    r.built = true;
    r.clock = 0;
    r.background_speed.clear();
    r.background_offset.clear();
    for (const auto& bg : r.def->backgrounds) {
      r.background_speed.push_back(bg.hspeed);
      r.background_offset.push_back(0);
    }
    for (const auto& placement : r.def->instances) {
      const ClassInfo* cls = ClassRegistry::get().find(placement.class_name);
      // A placement with an unknown class is logged and skipped, and the rest of the room is still
      // built.
      if (!cls) {
        log("room " + r.def->name + ": no class named " + placement.class_name);
        continue;
      }
      create(*cls, placement.x, placement.y);
    }
  }
  // Runs after all placements, so a handler can find any instance of the room. Persistent
  // instances brought along and those of a room returned to get the call as well.
  each([](Instance& i) { i.on_room_start(); });
}

void Game::leave_room() {
  // Goes to persistent instances too, while everything in the room is still alive.
  each([](Instance& i) { i.on_room_end(); });
  RoomState& r = current();
  if (!r.def->persistent) {
    // These instances die without on_destroy; on_room_end was their last call. Persistent
    // instances are in another list and are not touched.
    for (Instance* i : r.instances) {
      if (i->alive_) {
        i->alive_ = false;
        removed_ = true;
        by_id_.erase(i->id_);
      }
    }
    r.built = false;
    particles_->clear_room(current_room_);
  }
}

void Game::end_of_frame() {
  Pending pending = pending_;
  // Cleared before acting, so a request made by a room start or room end handler is kept for the
  // end of the next frame.
  pending_ = Pending::none;
  switch (pending) {
    case Pending::none:
      break;
    case Pending::room:
    case Pending::next_room: {
      // The next room is the default. For a named room the loop overrides it, and goto_room has
      // already checked that the name exists.
      std::size_t target = current_room_ + 1;
      if (pending == Pending::room) {
        for (std::size_t k = 0; k < room_defs_.size(); ++k) {
          if (room_defs_[k].name == pending_room_) target = k;
        }
      }
      // From the last room a request for the next one is logged and the current room goes on.
      if (target >= rooms_.size()) {
        log("there is no room after " + room().name);
        break;
      }
      leave_room();
      enter_room(target);
      break;
    }
    case Pending::restart_room: {
      leave_room();
      // leave_room spares a persistent room, but a restart has to empty it as well. For other
      // rooms this finds nothing left alive.
      RoomState& r = current();
      for (Instance* i : r.instances) {
        if (i->alive_) {
          i->alive_ = false;
          removed_ = true;
          by_id_.erase(i->id_);
        }
      }
      r.built = false;
      particles_->clear_room(current_room_);
      enter_room(current_room_);
      break;
    }
    case Pending::restart_game: {
      // Everything goes, persistent instances included, with neither on_room_end nor on_destroy.
      // The frame count and the ids run on.
      for (auto& i : owned_) i->alive_ = false;
      removed_ = true;
      by_id_.clear();
      persistent_.clear();
      order_.clear();
      order_classes_.clear();
      ++order_epoch_;
      for (auto& r : rooms_) {
        // Every room is built afresh on its next entry, persistent ones too.
        r->built = false;
        r->instances.clear();
      }
      particles_->clear_all();
      audio().stop_all();
      draw_state_ = DrawState{};
      on_restart();
      // Frees the old instances before the first room creates its new ones.
      compact();
      enter_room(0);
      break;
    }
    case Pending::end_game:
      each([](Instance& i) { i.on_game_end(); });
      // run_frame returns at once from now on, so on_game_end is the last handler call of the
      // frame loop.
      ended_ = true;
      break;
  }
  compact();
}

// The one place where instances are freed. It runs between phases at the end of a frame, when no
// loop is holding positions or pointers into the lists.
void Game::compact() {
  if (!removed_) return;
  removed_ = false;
  auto dead = [](Instance* i) { return !i->alive_; };
  // Closes the gaps in both arrays with the same index, since order_classes_[k] must stay the
  // class of order_[k].
  std::size_t kept = 0;
  for (std::size_t k = 0; k < order_.size(); ++k) {
    if (dead(order_[k])) continue;
    order_[kept] = order_[k];
    order_classes_[kept] = order_classes_[k];
    ++kept;
  }
  order_.resize(kept);
  order_classes_.resize(kept);
  ++order_epoch_;
  std::erase_if(persistent_, dead);
  for (auto& r : rooms_) std::erase_if(r->instances, dead);
  // Comes last: the passes above read alive_ through plain pointers, which would dangle if the
  // owners went first.
  std::erase_if(owned_, [](const std::unique_ptr<Instance>& i) { return !i->alive_; });
}

// ---------------------------------------------------------------- the frame

void Game::run_frame() {
  if (!started_) start();
  if (ended_) return;
  // Both clocks advance before any phase, so a timer of 1 frame set in one frame fires in the
  // next.
  ++frame_;
  ++current().clock;
  apply_input();
  for (Overlay* overlay : overlays_) overlay->update(*this);
  deliver_async();
  run_timers();
  run_input();
  each_where([](const ClassInfo& c) { return c.has_step; }, [](Instance& i) { i.on_step(); });
  // Speeds set in on_step take effect in this frame, and collisions are then tested at the new
  // positions.
  each([](Instance& i) {
    i.x += i.hspeed;
    i.y += i.vspeed;
  });
  run_collisions();
  each_where([](const ClassInfo& c) { return c.has_end_step; },
             [](Instance& i) { i.on_end_step(); });
  run_animation();
  run_draw();
  // Audio advances by the nominal length of a frame and not by measured time: 1/60 s at room speed
  // 60. The max keeps the divisor from being zero.
  audio().update(1.0 / std::max(1, room_speed()));
  end_of_frame();
}

void Game::apply_input() {
  // Pressed and released last for one frame; held carries over from frame to frame.
  pointer_.pressed = false;
  pointer_.released = false;
  keys_pressed_.clear();
  while (!pending_input_.empty()) {
    InputEvent e = std::move(pending_input_.front());
    pending_input_.pop_front();
    using K = InputEvent::Kind;
    // Asked anew for each event: once a press has closed the last dialog, the next event in the
    // same queue goes to the game.
    bool to_dialog = dialogs_->open();
    switch (e.kind) {
      case K::press:
        pointer_.window_x = e.x;
        pointer_.window_y = e.y;
        if (to_dialog) {
          dialogs_->on_press(e.x, e.y);
        } else if (std::any_of(overlays_.begin(), overlays_.end(),
                               [&](Overlay* o) { return o->take_press(*this, e.x, e.y); })) {
          // The press belongs to what is shown over the game.
        } else {
          pointer_.held = true;
          pointer_.pressed = true;
        }
        break;
      case K::move:
        pointer_.window_x = e.x;
        pointer_.window_y = e.y;
        break;
      case K::release:
        pointer_.window_x = e.x;
        pointer_.window_y = e.y;
        // Only a press that reached the game has a release. One taken by a dialog or an overlay
        // leaves held unset, and its release is dropped.
        if (pointer_.held) {
          pointer_.held = false;
          pointer_.released = true;
        }
        break;
      case K::key:
        if (to_dialog) {
          dialogs_->on_key(e.key);
        } else {
          keys_pressed_.push_back(e.key);
        }
        break;
      case K::text:
        if (to_dialog) dialogs_->on_text(e.text);
        break;
      case K::dialog_ok:
        // Scripted answers go straight to the dialogs, whatever is shown; answer itself logs the
        // case where no text dialog is open.
        dialogs_->answer(true, e.text);
        break;
      case K::dialog_cancel:
        dialogs_->answer(false, "");
        break;
      case K::resize:
        backend_->resize_window(*this, int(e.x), int(e.y));
        break;
      case K::quit:
        // Quitting takes the same path as end_game: the frame is finished and on_game_end still
        // runs.
        end_game();
        break;
    }
  }
}

// Only a flag, so several resizes before the next delivery make one on_window_resize call.
void Game::window_resized() { resize_pending_ = true; }

void Game::post_async(AsyncKind kind, AsyncEvent event) {
  pending_async_.emplace_back(kind, std::move(event));
}

void Game::deliver_async() {
  if (resize_pending_) {
    resize_pending_ = false;
    each([](Instance& i) { i.on_window_resize(); });
  }
  // The queue is taken out first, so events posted by these handlers wait for the next frame
  // instead of extending the loop. An answer given in apply_input is delivered in the same frame.
  auto events = std::move(pending_async_);
  pending_async_.clear();
  for (const auto& [kind, event] : events) {
    each([&, kind = kind, &event = event](Instance& i) {
      switch (kind) {
        case AsyncKind::dialog:
          i.on_async_dialog(event);
          break;
        case AsyncKind::social:
          i.on_async_social(event);
          break;
        case AsyncKind::network:
          i.on_async_network(event);
          break;
      }
    });
  }
}

void Game::run_timers() {
  each_where([](const ClassInfo& c) { return c.has_timers; },
             [this](Instance& i) {
               std::int64_t now = clock_of(i);
               // Timers due in the same frame fire in index order. alive_ is tested each time
               // because one timer's handler may remove the instance.
               for (int t = 0; t < 7 && i.alive_; ++t) {
                 if (i.timer_due_[t] == now) i.fire_timer(t);
               }
             });
}

bool Game::key_pressed(int key) const {
  return std::find(keys_pressed_.begin(), keys_pressed_.end(), key) != keys_pressed_.end();
}

// Fits the view into the window at one scale and centres it, leaving bars on the sides that do not
// match. A 640x480 view in a 1280x720 window scales by 1.5 to 960x720 and lands at x 160, y 0.
Rect Game::view_port() const {
  const View& v = room().view;
  double ww = window_width(), wh = window_height();
  double scale = std::min(ww / v.w, wh / v.h);
  double w = v.w * scale, h = v.h * scale;
  return Rect{(ww - w) / 2, (wh - h) / 2, w, h};
}

// The inverse of view_port: in that example with the view at 0, window x 640 becomes (640 - 160) *
// 640 / 960 = 320. Nothing is clamped, so a pointer over a bar gives a point outside the view.
double Game::pointer_room_x() const {
  Rect port = view_port();
  const View& v = room().view;
  return v.x + (pointer_.window_x - port.x) * v.w / port.w;
}

double Game::pointer_room_y() const {
  Rect port = view_port();
  const View& v = room().view;
  return v.y + (pointer_.window_y - port.y) * v.h / port.h;
}

void Game::run_input() {
  // Keys go to every living instance, without the has_input filter used for the pointer.
  for (int key : keys_pressed_) {
    each([key](Instance& i) { i.on_key_press(key); });
  }
  double px = pointer_room_x(), py = pointer_room_y();
  auto takes_input = [](const ClassInfo& c) { return c.has_input; };
  // Tests the whole sprite area and not the collision box. Each instance under the pointer gets
  // the call, also where sprites overlap.
  auto under_pointer = [&](Instance& i) {
    return i.sprite_index && i.sprite_area().contains(px, py);
  };
  if (pointer_.pressed) {
    each_where(takes_input, [&](Instance& i) {
      if (under_pointer(i)) i.on_press();
    });
  }
  if (pointer_.released) {
    each_where(takes_input, [&](Instance& i) {
      if (under_pointer(i)) i.on_release();
    });
    each_where(takes_input, [](Instance& i) { i.on_global_release(); });
  }
  // A press and release within one frame reach both handlers above but not this one, as held is
  // already false.
  if (pointer_.held) {
    each_where(takes_input, [](Instance& i) { i.on_global_hold(); });
  }
}

Game::Candidates& Game::collision_candidates(const ClassInfo& cls, std::size_t count) {
  // The list for a class is gathered once per collision phase and shared by all instances that
  // collide with it.
  for (std::size_t k = 0; k < candidates_used_; ++k) {
    if (candidates_[k].cls == &cls) return candidates_[k];
  }
  // Slots from earlier frames are used again, so their vectors keep the memory they have grown.
  if (candidates_used_ == candidates_.size()) candidates_.emplace_back();
  Candidates& c = candidates_[candidates_used_++];
  c.cls = &cls;
  c.list.clear();
  // A value the handler count does not reach, so refresh_boxes takes the boxes on first use.
  c.boxes_at = ~std::uint64_t(0);
  for (std::size_t k : members_of(cls).at) {
    // Positions ascend, so the first one past count ends the search. It belongs to an instance
    // created during this phase.
    if (k >= count) break;
    c.list.push_back(order_[k]);
  }
  return c;
}

void Game::refresh_boxes(Candidates& c) const {
  // No handler has run since the boxes were taken, so they still hold.
  if (c.boxes_at == collision_handlers_run_) return;
  // A box of NaNs fails every comparison, so it meets nothing.
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  constexpr Box kNowhere{kNaN, kNaN, kNaN, kNaN};
  c.boxes.resize(c.list.size());
  for (std::size_t j = 0; j < c.list.size(); ++j) {
    const Instance* other = c.list[j];
    c.boxes[j] = other->alive_ && other->sprite_index ? other->bounding_box() : kNowhere;
  }
  c.boxes_at = collision_handlers_run_;
}

// Returns the first index at or after from whose box meets mine, or the list size when none does.
std::size_t Game::next_meeting(const Candidates& c, const Box& mine, std::size_t from) {
  const std::size_t n = c.list.size();
  const Box* boxes = c.boxes.data();
  std::size_t j = from;
#if defined(__SSE2__)
  // Box::meets on two lanes at once: (left, top) < other's (right, bottom), and other's
  // (left, top) < (right, bottom). Ordered comparisons, false with a NaN, as the plain form.
  static_assert(sizeof(Box) == 4 * sizeof(double), "a box is left, top, right, bottom in a row");
  const __m128d mine_low = _mm_loadu_pd(&mine.left), mine_high = _mm_loadu_pd(&mine.right);
  for (; j < n; ++j) {
    const __m128d low = _mm_loadu_pd(&boxes[j].left), high = _mm_loadu_pd(&boxes[j].right);
    const __m128d both = _mm_and_pd(_mm_cmplt_pd(mine_low, high), _mm_cmplt_pd(low, mine_high));
    // Both bits set means the boxes overlap on x and on y. The comparison is strict, so boxes that
    // only share an edge do not meet.
    if (_mm_movemask_pd(both) == 3) return j;
  }
#else
  for (; j < n; ++j) {
    if (mine.meets(boxes[j])) return j;
  }
#endif
  return n;
}

void Game::run_collisions() {
  // Those present when the phase starts take part, on either side; a removed one drops out at once.
  // Only collision handlers run game code in this phase, so a box stays good until one has run;
  // after a handler the boxes are taken again before the search goes on.
  const std::size_t present = order_.size();
  candidates_used_ = 0;
  for (std::size_t k = 0; k < present; ++k) {
    Instance* self = order_[k];
    if (!self->alive_ || !self->sprite_index) continue;
    for (const auto& entry : order_classes_[k]->collisions.entries()) {
      Candidates& c = collision_candidates(*entry.with, present);
      refresh_boxes(c);
      Box mine = self->bounding_box();
      for (std::size_t j = next_meeting(c, mine, 0); j < c.list.size();
           j = next_meeting(c, mine, j + 1)) {
        Instance* other = c.list[j];
        if (other == self) continue;
        // Counted before the handler runs, so that every candidate list, not just this one, sees
        // its boxes as out of date.
        ++collision_handlers_run_;
        entry.handler(*self, *other);
        if (!self->alive_) break;
        mine = self->bounding_box();  // the handler may have moved or changed it
        refresh_boxes(c);
      }
      if (!self->alive_) break;
    }
  }
}

void Game::run_animation() {
  each([](Instance& i) {
    if (!i.sprite_index || i.image_speed == 0) return;
    i.image_index += i.image_speed;
    double frames = i.sprite_index->frames;
    // Wraps past the end and keeps the fraction: with 4 frames, 4.5 becomes 0.5. Running
    // backwards, -0.5 becomes 3.5 on the line below.
    if (i.image_index >= frames) i.image_index -= frames * std::floor(i.image_index / frames);
    if (i.image_index < 0) i.image_index += frames * std::ceil(-i.image_index / frames);
  });
  RoomState& r = current();
  for (std::size_t k = 0; k < r.background_offset.size(); ++k) {
    r.background_offset[k] += r.background_speed[k];
  }
  particles_->update(current_room_);
}

// ---------------------------------------------------------------- drawing

void Game::draw_call(DrawCall call) {
  // Draw calls do not choose their layer; the stage run_draw is in decides it. The call is then
  // recorded, rendered or both.
  call.layer = draw_layer_;
  if (record_draws_) frame_draws_.push_back(call);
  if (Renderer* r = backend_->renderer()) r->draw(call);
}

void Game::draw_sprite(const Sprite* s, double frame, double x, double y, double xscale,
                       double yscale, double angle, Colour tint, double alpha) {
  if (!s) return;
  DrawCall call;
  call.kind = DrawCall::Kind::sprite;
  call.sprite = s;
  // The small addition keeps a frame that rounding left just under a whole number from showing the
  // one before.
  int f = static_cast<int>(std::floor(frame + kEpsilon));
  // The second modulo brings negative frames into range: -1 of 4 frames gives 3.
  call.frame = ((f % s->frames) + s->frames) % s->frames;
  call.x = x;
  call.y = y;
  call.xscale = xscale;
  call.yscale = yscale;
  call.angle = angle;
  call.colour = tint;
  call.alpha = alpha;
  // Sprites take only the blend mode from the draw state; tint and alpha come from the arguments.
  call.blend = draw_state_.blend;
  draw_call(call);
}

void Game::draw_sprite(const std::string& name, double frame, double x, double y, double xscale,
                       double yscale, double angle, Colour tint, double alpha) {
  draw_sprite(sprite(name), frame, x, y, xscale, yscale, angle, tint, alpha);
}

void Game::draw_text(double x, double y, const std::string& text, double xscale, double yscale,
                     double angle) {
  DrawCall call;
  call.kind = DrawCall::Kind::text;
  call.text = text;
  call.x = x;
  call.y = y;
  call.xscale = xscale;
  call.yscale = yscale;
  call.angle = angle;
  call.colour = draw_state_.colour;
  call.alpha = draw_state_.alpha;
  call.halign = draw_state_.halign;
  call.valign = draw_state_.valign;
  draw_call(call);
}

void Game::draw_line(double x1, double y1, double x2, double y2, Colour colour) {
  DrawCall call;
  call.kind = DrawCall::Kind::line;
  call.x = x1;
  call.y = y1;
  call.x2 = x2;
  call.y2 = y2;
  call.colour = colour;
  // The colour is an argument, but alpha comes from the shared draw state.
  call.alpha = draw_state_.alpha;
  draw_call(call);
}

void Game::draw_rectangle(double x1, double y1, double x2, double y2, bool outline) {
  DrawCall call;
  call.kind = DrawCall::Kind::rectangle;
  call.x = x1;
  call.y = y1;
  call.x2 = x2;
  call.y2 = y2;
  call.colour = draw_state_.colour;
  call.alpha = draw_state_.alpha;
  call.outline = outline;
  draw_call(call);
}

void Game::draw_rectangle_gradient(double x1, double y1, double x2, double y2, Colour top,
                                   Colour bottom) {
  DrawCall call;
  call.kind = DrawCall::Kind::gradient;
  call.x = x1;
  call.y = y1;
  call.x2 = x2;
  call.y2 = y2;
  call.colour = top;
  call.colour2 = bottom;
  call.alpha = draw_state_.alpha;
  draw_call(call);
}

void Game::run_draw() {
  if (!draw_enabled_) return;
  Renderer* renderer = backend_->renderer();
  // With nobody to see the result the draw handlers do not run at all, so game logic must not
  // depend on them.
  if (!renderer && !record_draws_) return;
  frame_draws_.clear();
  RoomState& r = current();
  if (renderer) {
    renderer->begin_frame(Rect{r.def->view.x, r.def->view.y, r.def->view.w, r.def->view.h},
                          view_port(), window_width(), window_height(), r.def->colour);
  }
  draw_layer_ = Layer::world;
  for (std::size_t k = 0; k < r.def->backgrounds.size(); ++k) {
    DrawCall bg;
    bg.kind = DrawCall::Kind::background;
    bg.sprite = sprite(r.def->backgrounds[k].sprite);
    bg.x = r.background_offset[k];
    bg.y = r.def->view.y;  // backgrounds hang from the view's top edge
    if (bg.sprite) draw_call(bg);
  }
  // World draws by depth, deeper first; ties keep creation order.
  struct Item {
    double depth;
    Instance* instance;
    Particles::Id system;
  };
  std::vector<Item> items;
  each([&](Instance& i) {
    // The -1 is only a filler: items with an instance never read system.
    if (i.class_->has_own_draw || i.sprite_index) items.push_back({i.depth, &i, -1});
  });
  for (auto [system, depth] : particles_->systems_of(current_room_)) {
    items.push_back({depth, nullptr, system});
  }
  // Particle systems were added after the instances, so at equal depth they are drawn over them.
  std::stable_sort(items.begin(), items.end(),
                   [](const Item& a, const Item& b) { return a.depth > b.depth; });
  for (const Item& item : items) {
    if (item.instance) {
      // An earlier on_draw may have removed this instance; its memory is still there, so the check
      // is valid.
      if (item.instance->alive_) item.instance->on_draw();
    } else {
      particles_->draw(item.system, [this](DrawCall c) { draw_call(std::move(c)); });
    }
  }
  draw_layer_ = Layer::gui;
  each_where([](const ClassInfo& c) { return c.has_gui_draw; },
             [](Instance& i) { i.on_draw_gui(); });
  // Overlays come after the game's own GUI and dialogs last, so an open dialog covers everything.
  draw_layer_ = Layer::overlay;
  for (Overlay* overlay : overlays_) overlay->draw(*this);
  dialogs_->draw();
  draw_layer_ = Layer::world;
  if (renderer) renderer->end_frame();
  // Copied once the frame is complete. A frame that skips drawing leaves the last full record in
  // place.
  if (record_draws_) draw_record_ = frame_draws_;
}

bool Game::save_screenshot(const std::string& path) {
  Renderer* r = backend_->renderer();
  // False when the backend has no renderer.
  return r && r->save_png(path);
}

int Game::get_string_async(const std::string& prompt, const std::string& default_text) {
  return dialogs_->open_text(prompt, default_text);
}

void Game::show_message(const std::string& text) { dialogs_->message(text); }

// ---------------------------------------------------------------- state dumps

// Length of the well-formed UTF-8 sequence that starts at text[i], or 0 when it is not one.
static std::size_t utf8_sequence(const std::string& text, std::size_t i) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  unsigned char lead = byte(i);
  // C0 and C1 could only begin overlong forms, and F5 and above lie past the last code point.
  // ASCII gives 0 too, so the caller handles it first.
  std::size_t width = lead >= 0xC2 && lead <= 0xDF   ? 2
                      : lead >= 0xE0 && lead <= 0xEF ? 3
                      : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                     : 0;
  if (width == 0 || i + width > text.size()) return 0;
  for (std::size_t k = 1; k < width; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
  }
  unsigned char second = byte(i + 1);
  if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second > 0x9F) ||
      (lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second > 0x8F)) {
    return 0;  // overlong, a surrogate, or beyond the last code point
  }
  return width;
}

std::string json_quote(const std::string& text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      // JSON is UTF-8: a byte that does not belong to a well-formed character becomes U+FFFD.
      std::size_t width = utf8_sequence(text, i);
      if (width == 0) {
        out += "\\ufffd";
      } else {
        out.append(text, i, width);
        // The loop adds one more, which lands on the byte after the sequence.
        i += width - 1;
      }
      continue;
    }
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20) {
          char buffer[8];
          std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
          out += buffer;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

static std::string json_number(double v) {
  // JSON has no notation for NaN or infinity.
  if (!std::isfinite(v)) return "null";
  char buffer[64];
  // Whole numbers are written plainly, 3 and not 3.0. Others get 17 significant digits, enough to
  // read back the same double, so 0.1 appears as 0.10000000000000001.
  if (v == std::floor(v) && std::fabs(v) < 1e15) {
    std::snprintf(buffer, sizeof buffer, "%.0f", v);
  } else {
    std::snprintf(buffer, sizeof buffer, "%.17g", v);
  }
  return buffer;
}

void StateWriter::key(const std::string& name) {
  // A comma is needed before every field but the first, and a non-empty body shows there has been
  // one. This works because all writers go through key.
  if (!body_.empty()) body_ += ",";
  body_ += json_quote(name) + ":";
}

void StateWriter::field(const std::string& name, double value) {
  key(name);
  body_ += json_number(value);
}

void StateWriter::field(const std::string& name, const std::string& value) {
  key(name);
  body_ += json_quote(value);
}

// The text goes in unquoted and unchecked, so it must be complete JSON, such as another writer's
// json().
void StateWriter::raw(const std::string& name, const std::string& json) {
  key(name);
  body_ += json;
}

std::string Game::dump_state() const {
  StateWriter out;
  out.field("frame", frame_);
  out.field("room", room().name);
  StateWriter window, gui, view, port, globals;
  window.field("w", window_width());
  window.field("h", window_height());
  gui.field("w", gui_width());
  gui.field("h", gui_height());
  View v = room().view;
  view.field("x", v.x);
  view.field("y", v.y);
  view.field("w", v.w);
  view.field("h", v.h);
  Rect p = view_port();
  port.field("x", p.x);
  port.field("y", p.y);
  port.field("w", p.w);
  port.field("h", p.h);
  out.raw("window", window.json());
  out.raw("gui", gui.json());
  out.raw("view", view.json());
  out.raw("port", port.json());
  // The game adds its own values here, and each instance does the same through dump_fields below.
  dump_globals(globals);
  out.raw("globals", globals.json());
  std::string list = "[";
  bool first_item = true;
  for (Instance* i : instances()) {
    StateWriter item;
    item.field("class", i->class_name());
    item.field("id", i->id());
    item.field("x", i->x);
    item.field("y", i->y);
    item.field("depth", i->depth);
    item.field("sprite", i->sprite_index ? i->sprite_index->name : std::string());
    item.field("image_index", i->image_index);
    i->dump_fields(item);
    if (!first_item) list += ",";
    first_item = false;
    list += item.json();
  }
  out.raw("instances", list + "]");
  return out.json() + "\n";
}

// Writes the last recorded frame, so the list is empty unless draws are being recorded.
std::string Game::dump_draws() const {
  std::string out = "[";
  bool first_item = true;
  // Indexed by the enum values, so the names must stay in the order of DrawCall::Kind and Layer.
  static const char* kinds[] = {"sprite", "text", "line", "rectangle", "gradient", "background"};
  static const char* layers[] = {"world", "gui", "overlay"};
  for (const DrawCall& c : draw_record_) {
    StateWriter w;
    w.field("kind", kinds[int(c.kind)]);
    w.field("layer", layers[int(c.layer)]);
    if (c.sprite) w.field("sprite", c.sprite->name);
    if (c.kind == DrawCall::Kind::sprite) w.field("frame", c.frame);
    if (c.kind == DrawCall::Kind::text) w.field("text", c.text);
    w.field("x", c.x);
    w.field("y", c.y);
    if (c.kind == DrawCall::Kind::line || c.kind == DrawCall::Kind::rectangle ||
        c.kind == DrawCall::Kind::gradient) {
      w.field("x2", c.x2);
      w.field("y2", c.y2);
    }
    w.field("xscale", c.xscale);
    w.field("yscale", c.yscale);
    w.field("angle", c.angle);
    w.field("colour", c.colour);
    w.field("alpha", c.alpha);
    w.field("halign", int(c.halign));
    w.field("valign", int(c.valign));
    if (!first_item) out += ",";
    first_item = false;
    out += w.json();
  }
  return out + "]\n";
}

}  // namespace engine
