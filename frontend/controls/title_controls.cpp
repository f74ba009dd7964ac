#include "frontend/controls/title_controls.hpp"

namespace flarnwick {

ENGINE_REGISTER(Button_Quit_obj);
ENGINE_REGISTER(Button_Help_obj);
ENGINE_REGISTER(Button_Options_obj);

void Button_Quit_obj::on_create() {
  engine::Platform platform = game().platform();
  if (global().html5_enabled != 0 || platform == engine::Platform::ios ||
      platform == engine::Platform::win8) {
    remove();
    return;
  }
  Button_par::on_create();
  set_look("Quit", engine::kRed, engine::kWhite);
}

void Button_Quit_obj::on_timer_0() { game().end_game(); }

void Button_Help_obj::on_create() {
  Button_par::on_create();
  set_look("HELP", engine::kYellow, engine::kBlack);
}

void Button_Help_obj::on_timer_0() { game().goto_room("Help_Room"); }

void Button_Options_obj::on_create() {
  Button_par::on_create();
  set_look("Options", engine::kYellow, engine::kBlack);
}

void Button_Options_obj::on_timer_0() { game().goto_room("Pause_room"); }

}  // namespace flarnwick
