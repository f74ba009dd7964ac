/*
 * Builds a Game from its configuration, room list and backend, and answers the small lookups that
 * the frame phases rely on. The constructor turns each room definition into a RoomState, and
 * current() and room() reach the active one through current_room_. Persistent instances are
 * counted and listed game-wide, the others per room. Warnings and fatal errors go through log() to
 * the configured sink.
 */
#include "engine/game.hpp"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

#include "engine/dialogs.hpp"
#include "engine/game_internal.hpp"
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
  return "desktop";
}

// Matches the exact spellings of platform_name, so "Android" gives nullopt. A new platform must be
// added to this list as well as to the switch.
std::optional<Platform> parse_platform(const std::string& name) {
  for (Platform p : {Platform::desktop, Platform::android, Platform::ios, Platform::win8}) {
    if (name == platform_name(p)) return p;
  }
  return std::nullopt;
}

// A missing key reads as 0. Text goes through atof, so "12px" gives 12 and "abc" gives 0.
double AsyncEvent::number(const std::string& key) const {
  auto it = values.find(key);
  if (it == values.end()) return 0;
  if (auto* d = std::get_if<double>(&it->second)) return *d;
  return std::atof(std::get<std::string>(it->second).c_str());
}

std::string AsyncEvent::text(const std::string& key) const {
  auto it = values.find(key);
  if (it == values.end()) return "";
  if (auto* s = std::get_if<std::string>(&it->second)) return *s;
  return number_text(std::get<double>(it->second));
}

// Built on the first call, so code that runs during static initialisation can already use it.
ClassRegistry& ClassRegistry::get() {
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

// ---------------------------------------------------------------- the game

Game::Game(GameConfig config, std::vector<RoomDef> rooms, std::unique_ptr<Backend> backend)
    : config_(std::move(config)),
      room_defs_(std::move(rooms)),
      backend_(std::move(backend)),
      assets_(config_.asset_dir),
      storage_(config_.data_dir, [this](const std::string& line) { log(line, LogLevel::warning); }),
      random_(1),
      effects_random_(12345),
      particles_(std::make_unique<Particles>(effects_random_)),
      dialogs_(std::make_unique<Dialogs>(*this)),
      record_draws_(config_.record_draws) {
  // Seed 0 counts as a seed only with seed_given. The effects generator starts from 12345 either
  // way.
  if (config_.seed != 0 || config_.seed_given) {
    random_.set_seed(config_.seed);
  } else {
    random_.randomize();
  }
  // current() indexes rooms_ unchecked, so there must be at least one room.
  if (room_defs_.empty()) {
    RoomDef empty;
    empty.name = "empty_room";
    room_defs_.push_back(empty);
  }
  // Each state points into room_defs_, which must not grow or be reordered from here on.
  for (const auto& def : room_defs_) {
    auto state = std::make_unique<RoomState>();
    state->def = &def;
    rooms_.push_back(std::move(state));
  }
  for (const auto& error : assets_.errors()) log("assets: " + error, LogLevel::warning);
}

// Defined here because the header only forward-declares Particles and Dialogs, and unique_ptr
// needs the complete types to delete them.
Game::~Game() = default;

Game::RoomState& Game::current() { return *rooms_[current_room_]; }
const Game::RoomState& Game::current() const { return *rooms_[current_room_]; }
const RoomDef& Game::room() const { return *current().def; }

void Game::log(const std::string& line, LogLevel level) const {
  if (config_.log) config_.log(line, level);
}

// A clock given to set_clock replaces the backend's time.
std::int64_t Game::micros() const { return clock_ ? clock_() : backend_->micros(); }

const Sprite* Game::sprite(const std::string& name) const {
  const Sprite* s = assets_.sprite(name);
  // An empty name returns null without a warning.
  if (!s && !name.empty()) {
    // A missing sprite draws nothing and has no box; say so once.
    auto& reported = missing_sprites_;
    if (std::find(reported.begin(), reported.end(), name) == reported.end()) {
      reported.push_back(name);
      log("assets: no sprite " + name, LogLevel::warning);
    }
  }
  return s;
}

void Game::fatal_error(const std::string& message) {
  log("fatal error: " + message, LogLevel::error);
  throw std::runtime_error(message);
}

// A persistent instance follows the game's frame count, whatever its room_ says.
std::int64_t Game::clock_of(const Instance& i) const {
  return i.persistent_ ? frame_ : rooms_[i.room_]->clock;
}

std::vector<Instance*>& Game::list_of(const Instance& i) {
  return i.persistent_ ? persistent_ : rooms_[i.room_]->instances;
}

}  // namespace engine
