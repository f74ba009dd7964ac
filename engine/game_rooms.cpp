/*
 * Reads room definitions from text and moves the game between rooms. Requests to change room,
 * restart or end only set pending_, and end_of_frame carries them out once the frame's phases are
 * over. A change runs leave_room and then enter_room, which rebuilds the instance order and
 * creates the placed instances unless the room is still built from an earlier visit. compact
 * finally drops dead instances from the lists and frees them.
 */
#include <algorithm>
#include <fstream>
#include <sstream>

#include "engine/game.hpp"
#include "engine/game_internal.hpp"
#include "engine/particles.hpp"

namespace engine {

// ---------------------------------------------------------------- room files

std::vector<RoomDef> parse_rooms(const std::string& text, std::string& error) {
  std::vector<RoomDef> rooms;
  std::istringstream in(text);
  std::string line;
  int number = 0;
  // A parse failure discards the rooms read so far: the caller gets an empty list and the line
  // number in error.
  auto fail = [&](const std::string& why) {
    error = "rooms line " + std::to_string(number) + ": " + why;
    return std::vector<RoomDef>{};
  };
  while (std::getline(in, line)) {
    ++number;
    // Cuts off a comment. Without a # the search gives npos, and substr then keeps the whole line.
    line = line.substr(0, line.find('#'));
    std::istringstream words(line);
    std::string word;
    if (!(words >> word)) continue;
    if (word == "room") {
      RoomDef room;
      if (!(words >> room.name)) return fail("a room needs a name");
      // Settings may come in any order, and a repeated one overwrites the earlier value, as in
      // "room cave speed 30 view 0 0 320 240".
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
        // word still names the setting here, because values are read straight into the room.
        if (!ok) return fail("bad value for " + word);
      }
      rooms.push_back(room);
    } else if (rooms.empty()) {
      return fail("\"" + word + "\" before the first room");
    } else if (word == "background") {
      BackgroundDef bg;
      if (!(words >> bg.sprite)) return fail("a background needs a sprite");
      // The speed is optional; a background line without it keeps the default of BackgroundDef.
      if (words >> word) {
        if (word != "hspeed" || !(words >> bg.hspeed)) return fail("bad background setting");
      }
      rooms.back().backgrounds.push_back(bg);
    } else if (word == "place") {
      Placement p;
      if (!(words >> p.class_name >> p.x >> p.y)) return fail("place needs CLASS X Y");
      // The class name is not checked here; enter_room looks it up and skips unknown ones with a
      // warning.
      rooms.back().instances.push_back(p);
    } else {
      return fail("unknown line " + word);
    }
  }
  // error is written only on failure, so a successful parse leaves its old content.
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

// An unknown name leaves any earlier request in place. Otherwise the last request made in a frame
// wins.
void Game::goto_room(const std::string& name) {
  if (!room_exists(name)) {
    log("no room named " + name, LogLevel::warning);
    return;
  }
  pending_ = Pending::room;
  pending_room_ = name;
}

void Game::goto_next_room() { pending_ = Pending::next_room; }
void Game::restart_room() { pending_ = Pending::restart_room; }
void Game::restart_game() { pending_ = Pending::restart_game; }
void Game::end_game() { pending_ = Pending::end_game; }

// A layer outside the current room's backgrounds reads as 0, and the setter ignores it.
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
  if (started_) return;
  started_ = true;
  enter_room(0);
}

void Game::enter_room(std::size_t index) {
  current_room_ = index;
  // Needs the new current_room_. From here on the phases see the persistent instances and this
  // room's own, no longer those of the room left behind.
  rebuild_order();
  RoomState& r = current();
  draw_enabled_ = true;
  // A persistent room that was visited before skips this, keeping its instances, clock and
  // background offsets.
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
      if (!cls) {
        log("room " + r.def->name + ": no class named " + placement.class_name, LogLevel::warning);
        continue;
      }
      // on_create runs inside this call, so a placed instance does not yet find those listed after
      // it.
      create(*cls, placement.x, placement.y);
    }
  }
  // Runs when the whole room is in place, for persistent instances and for revisited rooms too.
  each([](Instance& i) { i.on_room_start(); });
}

void Game::leave_room() {
  // Runs while the room's instances are still alive, so its handlers can use them.
  each([](Instance& i) { i.on_room_end(); });
  RoomState& r = current();
  if (!r.def->persistent) {
    for (Instance* i : r.instances) {
      if (i->alive_) {
        // Instances dropped with their room do not get on_destroy; that handler belongs to remove.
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
  // Cleared before the work starts, so a request made by a handler during the change is kept for
  // the end of the next frame.
  pending_ = Pending::none;
  switch (pending) {
    case Pending::none:
      break;
    case Pending::room:
    case Pending::next_room: {
      std::size_t target = current_room_ + 1;
      if (pending == Pending::room) {
        for (std::size_t k = 0; k < room_defs_.size(); ++k) {
          // The search runs to the end, so among rooms sharing a name the last is taken.
          if (room_defs_[k].name == pending_room_) target = k;
        }
      }
      // Only goto_next_room from the last room gets here, as goto_room has checked its name. The
      // game then stays where it is.
      if (target >= rooms_.size()) {
        log("there is no room after " + room().name, LogLevel::warning);
        break;
      }
      leave_room();
      enter_room(target);
      break;
    }
    case Pending::restart_room: {
      leave_room();
      RoomState& r = current();
      // leave_room spares a persistent room, but a restart must empty that one too. For other
      // rooms this finds nothing left alive.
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
      // Covers persistent instances and those waiting in other rooms as well.
      for (auto& i : owned_) i->alive_ = false;
      removed_ = true;
      by_id_.clear();
      // The pointer lists are emptied by hand, so on_restart runs with none of the old instances
      // in them.
      persistent_.clear();
      order_.clear();
      order_classes_.clear();
      ++order_epoch_;
      for (auto& r : rooms_) {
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
      ended_ = true;
      break;
  }
  compact();
}

void Game::compact() {
  if (!removed_) return;
  removed_ = false;
  auto dead = [](Instance* i) { return !i->alive_; };
  // Closes the gaps in both parallel lists while keeping the order: from A, dead, C the entry C
  // moves to position 1.
  std::size_t kept = 0;
  for (std::size_t k = 0; k < order_.size(); ++k) {
    if (dead(order_[k])) continue;
    order_[kept] = order_[k];
    order_classes_[kept] = order_classes_[k];
    ++kept;
  }
  order_.resize(kept);
  order_classes_.resize(kept);
  // Surviving instances may have moved, so cached positions must be computed again.
  ++order_epoch_;
  std::erase_if(persistent_, dead);
  for (auto& r : rooms_) std::erase_if(r->instances, dead);
  // Must come last, because the predicates above read alive_ through pointers to the objects freed
  // here.
  std::erase_if(owned_, [](const std::unique_ptr<Instance>& i) { return !i->alive_; });
}

}  // namespace engine
