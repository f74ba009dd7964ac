// The two logos of the title screen.
#pragma once

#include "frontend/controls/button.hpp"

namespace flarnwick {

// The maker's logo: a control without a label, drawn in its own colours, that opens the maker's web
// site in a new browser window.
class BRL_Logo_obj : public Button_par {
  ENGINE_CLASS(BRL_Logo_obj, Button_par)
 public:
  static constexpr const char* class_sprite = "BRL_Logo_spr";

  void on_create() override;
  void on_user_event_0() override;
};

// The product logo: rocks gently, sets the title background drifting and, on Android, lets the
// back button end the game. While it exists the level controller draws the title texts.
class FK_Logo_obj : public GameObject {
  ENGINE_CLASS(FK_Logo_obj, GameObject)
 public:
  static constexpr const char* class_sprite = "FK_Logo_spr";

  double tick = 0;  // 0 rocking toward negative angles, 1 toward positive ones
  double s = 1;     // the current angle in degrees

  void on_create() override;
  void on_step() override;
  void on_key_press(int key) override;
  void dump_fields(engine::StateWriter& out) const override;
};

}  // namespace flarnwick
