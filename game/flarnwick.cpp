/*
 * Builds the game object with its services and gates sound effects by the global setting.
 */
#include "game/flarnwick.hpp"

namespace flarnwick {

Flarnwick::Flarnwick(engine::GameConfig config, std::vector<engine::RoomDef> rooms,
                     std::unique_ptr<engine::Backend> backend, DeploymentSettings settings)
    : engine::Game(std::move(config), std::move(rooms), std::move(backend)),
      settings_(std::move(settings)),
      ads_(std::make_unique<services::Advertising>(*this)),
      online_(std::make_unique<services::Online>()) {}

Flarnwick::~Flarnwick() = default;

void Flarnwick::play_effect(const std::string& sound) {
  if (global.soundfx_enabled != 0) play_sound(sound, 0, false);
}

}  // namespace flarnwick
