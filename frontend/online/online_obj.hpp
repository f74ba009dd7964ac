// The online host: the object that carries the online client through the game's events.
#pragma once

#include "game/flarnwick.hpp"

namespace flarnwick {

// Lives for the whole game from the start-up room on. Its create handler must run before the
// start-up object's, which sets the client up and connects it; the room places it first.
class Online_obj : public GameObject {
  ENGINE_CLASS(Online_obj, GameObject)
 public:
  static constexpr bool class_persistent = true;

  void on_create() override;
  void on_step() override;
  void on_async_network(const engine::AsyncEvent& event) override;
  void on_game_end() override;
};

}  // namespace flarnwick
