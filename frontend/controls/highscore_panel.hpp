#pragma once

#include "frontend/controls/button.hpp"

namespace flarnwick {

// The top-10 panel on the title screen: the ten best of leaderboard 800 and the own rank, or a
// notice while logged out. A tap logs in while logged out, and opens the leaderboard while logged in.
class Button_Highscore_obj : public Button_par {
  ENGINE_CLASS(Button_Highscore_obj, Button_par)
 public:
  static constexpr const char* class_sprite = "Button_Highscore_spr";

  void on_create() override;
  void on_user_event_0() override { set_timer(0, 1); }
  void on_timer_0() override;
  // Draws the panel in room coordinates instead of the control's sprite and label.
  void on_draw() override;
};

}  // namespace flarnwick
