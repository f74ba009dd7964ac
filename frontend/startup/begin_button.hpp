// The begin room's control.
#pragma once

#include "game/flarnwick.hpp"

namespace flarnwick {

// The first thing in the game. Outside a web browser it passes on to the start-up room at once; in
// a browser it waits to be pressed, so that the page has the player's attention before sound
// starts. Shown by its sprite alone: no label and no press or release sounds.
class Button_HTML5_begin_obj : public GameObject {
  ENGINE_CLASS(Button_HTML5_begin_obj, GameObject)
 public:
  static constexpr const char* class_sprite = "Button_HTML5_begin_spr";

  void on_create() override;
  void on_press() override;
};

}  // namespace flarnwick
