// The common on-screen control: a tinted sprite in room coordinates with a centred label.
#pragma once

#include <string>

#include "game/flarnwick.hpp"

namespace flarnwick {

// A labelled control. A press on it marks it held and darkens it; a release on it while held plays
// the release sound and raises the control's own user event 0, its activation, which each child
// defines. A release anywhere clears the held mark, so a press that ends off the control does
// nothing.
class Button_par : public GameObject {
  ENGINE_CLASS(Button_par, GameObject)
 public:
  static constexpr const char* class_sprite = "Button_spr";

  std::string buttontext = "Hello World!";
  engine::Colour textcolor = engine::kBlack;
  engine::Colour buttoncolor = engine::kAqua;
  double pressed = 0;

  void on_create() override;
  void on_press() override;
  // Runs before the release anywhere of the same frame, so it still sees the press.
  void on_release() override;
  void on_global_release() override;
  // Leaves the label's colour, alignment and font in force for later draws of the pass.
  void on_draw() override;
  void dump_fields(engine::StateWriter& out) const override;

 protected:
  // Sets the label and the two colours, after the class's create has set the defaults.
  void set_look(const std::string& text, engine::Colour button, engine::Colour label);
};

}  // namespace flarnwick
