// The controls that start a run and leave one: the start control and the main-menu control.
#pragma once

#include "frontend/controls/button.hpp"

namespace flarnwick {

// The start control ("START" on the title, "Fly Again!" after a run). It pulses between 0.9 and 1.1
// times its size; activated, it clears the title screen, slides off to the left and, one second
// later, starts a run unless one is already going or the controls are about to be placed again.
class Button_Start_obj : public Button_par {
  ENGINE_CLASS(Button_Start_obj, Button_par)
 public:
  static constexpr double kSlidePerFrame = 40;

  double tick = 0;  // 0 shrinking, 1 growing
  double s = 0.9;   // the current scale of the pulse

  void on_create() override;
  void on_step() override;  // the pulse
  void on_user_event_0() override;
  void on_timer_0() override;  // the run start
  void on_timer_1() override;  // the slide
  void dump_fields(engine::StateWriter& out) const override;
};

// The main-menu control of the game-over screen: shows a loaded interstitial on phones, then two
// frames later closes the run and re-enters the main room, whose level controller clears the
// screen.
class Button_Main_Menu_obj : public Button_par {
  ENGINE_CLASS(Button_Main_Menu_obj, Button_par)
 public:
  void on_create() override;
  void on_user_event_0() override;
  void on_timer_0() override;
};

}  // namespace flarnwick
