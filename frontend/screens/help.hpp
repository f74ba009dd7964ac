#pragma once

#include "game/flarnwick.hpp"

namespace flarnwick {

// The help screen: a title, the version, two lines of instructions, the nine pickups with their
// values and the nine hazards, drawn on the GUI layer of the help room.
class Help_obj : public GameObject {
  ENGINE_CLASS(Help_obj, GameObject)
 public:
  void on_draw_gui() override;
};

// Five centred credit lines near the bottom of the screen.
class Credits_obj : public GameObject {
  ENGINE_CLASS(Credits_obj, GameObject)
 public:
  void on_draw_gui() override;
};

}  // namespace flarnwick
