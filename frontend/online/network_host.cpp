#include "frontend/online/network_host.hpp"

#include "engine/instance.hpp"
#include "game/flarnwick.hpp"
#include "services/network_online.hpp"

namespace flarnwick {

namespace {
// What the service's commands and the client's notices do in the game.
class EngineOnlineHost : public services::OnlineHost {
 public:
  explicit EngineOnlineHost(Flarnwick& game) : game_(game) {}
  void show_message(const std::string& text) override { game_.show_message(text); }
  void fatal_error(const std::string& text) override { game_.fatal_error(text); }
  void debug_log(const std::string& line) override { game_.log(line); }
  void goto_room(const std::string& room) override { game_.goto_room(room); }
  void restart_room() override { game_.restart_room(); }
  void play_sound(const std::string& sound) override { game_.play_sound(sound); }
  void stop_sound(const std::string& sound) override { game_.stop_sound(sound); }
  std::vector<std::string> resource_names() override {
    std::vector<std::string> names = engine::ClassRegistry::get().names();
    for (auto& list : {game_.assets().sprite_names(), game_.assets().sound_names(), game_.room_names()}) {
      names.insert(names.end(), list.begin(), list.end());
    }
    return names;
  }

 private:
  Flarnwick& game_;
};
}  // namespace

void use_network_online(Flarnwick& game, const std::string& address) {
  game.set_online(std::make_unique<services::NetworkOnline>(
      address, std::make_unique<EngineOnlineHost>(game)));
}

}  // namespace flarnwick
