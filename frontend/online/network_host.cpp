#include "frontend/online/network_host.hpp"

#include "engine/instance.hpp"
#include "frontend/online/login_key.hpp"
#include "game/flarnwick.hpp"
#include "services/network_online.hpp"

namespace flarnwick {

namespace {
// The begin room passes on to the start-up room, which places the game's persistent objects (this
// host's own object among them): entering either of them again would build a second set, each
// stepped every frame.
bool builds_persistent_objects(const std::string& room) {
  return room == "Begin_room" || room == "Startup_room";
}

// What the service's commands and the client's notices do in the game.
class EngineOnlineHost : public services::OnlineHost {
 public:
  explicit EngineOnlineHost(Flarnwick& game) : game_(game) {}
  void show_message(const std::string& text) override { game_.show_message(text); }
  void fatal_error(const std::string& text) override { game_.fatal_error(text); }
  void debug_log(const std::string& line) override { game_.log(line); }
  void warning(const std::string& line) override { game_.log(line, engine::LogLevel::warning); }
  void goto_room(const std::string& room) override {
    if (builds_persistent_objects(room)) {
      game_.log("online: not going to room " + room + ": it builds the game's persistent objects");
      return;
    }
    game_.goto_room(room);
  }
  void restart_room() override {
    if (builds_persistent_objects(game_.room_name())) {
      game_.log("online: not restarting room " + game_.room_name() +
                ": it builds the game's persistent objects");
      return;
    }
    game_.restart_room();
  }
  void play_sound(const std::string& sound) override { game_.play_sound(sound); }
  void stop_sound(const std::string& sound) override { game_.stop_sound(sound); }
  std::vector<std::string> resource_names() override {
    std::vector<std::string> names = engine::ClassRegistry::get().names();
    for (auto& list : {game_.assets().sprite_names(), game_.assets().sound_names(), game_.room_names()}) {
      names.insert(names.end(), list.begin(), list.end());
    }
    return names;
  }
  // Browser and Windows 8 builds never log in, and keep no key.
  std::string login_key(const std::string& login_name) override {
    if (game_.global.html5_enabled != 0 || game_.platform() == engine::Platform::win8) return "";
    // The key of this name is kept here too, for when the settings file cannot be written.
    if (login_name != key_name_) {
      key_name_ = login_name;
      key_.clear();
    }
    key_ = stored_login_key(game_.storage(), key_);
    return key_;
  }

 private:
  Flarnwick& game_;
  std::string key_name_, key_;
};
}  // namespace

void use_network_online(Flarnwick& game, const std::string& address) {
  game.set_online(std::make_unique<services::NetworkOnline>(
      address, std::make_unique<EngineOnlineHost>(game)));
}

}  // namespace flarnwick
