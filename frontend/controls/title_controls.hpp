// The title screen's plain controls: quit, help and options. Each acts one frame after it is
// activated.
#pragma once

#include "frontend/controls/button.hpp"

namespace flarnwick {

// Ends the game. Absent from browser builds, iOS and the Windows 8 app, which have no quitting.
class Button_Quit_obj : public Button_par {
  ENGINE_CLASS(Button_Quit_obj, Button_par)
 public:
  void on_create() override;
  void on_user_event_0() override { set_timer(0, 1); }
  void on_timer_0() override;
};

// Opens the help screen.
class Button_Help_obj : public Button_par {
  ENGINE_CLASS(Button_Help_obj, Button_par)
 public:
  void on_create() override;
  void on_user_event_0() override { set_timer(0, 1); }
  void on_timer_0() override;
};

// Opens the pause and options screen.
class Button_Options_obj : public Button_par {
  ENGINE_CLASS(Button_Options_obj, Button_par)
 public:
  void on_create() override;
  void on_user_event_0() override { set_timer(0, 1); }
  void on_timer_0() override;
};

}  // namespace flarnwick
