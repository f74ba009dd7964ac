/*
 * Starts a run from the title screen and leads back to the menu. A tap on the start control clears
 * the other title controls and arms two timers: timer 1 slides the control left each frame, and
 * timer 0 creates the player and starts the level about a second later. The main menu control
 * waits two frames before changing room and handles the interstitial around that wait.
 */
#include "frontend/controls/start_controls.hpp"

#include "frontend/controls/logos.hpp"
#include "frontend/controls/title_controls.hpp"
#include "game/controller/controller.hpp"
#include "game/player/player.hpp"
#include "game/run/run.hpp"

namespace flarnwick {

ENGINE_REGISTER(Button_Start_obj);
ENGINE_REGISTER(Button_Main_Menu_obj);

namespace {
bool phone_with_advertising(const GameObject& self) {
  engine::Platform platform = self.game().platform();
  return self.global().advertising_enabled != 0 &&
         (platform == engine::Platform::android || platform == engine::Platform::ios);
}
}  // namespace

void Button_Start_obj::on_create() {
  Button_par::on_create();
  set_look(global().level_completed != 0 ? "Fly Again!" : "START", engine::kGreen, engine::kBlack);
  tick = 0;
  s = 0.9;
}

void Button_Start_obj::on_step() {
  // The first step takes the scale from 0.9 to 0.896 and turns it round at once; it then moves
  // between 0.9 and 1.1 in about 50 steps each way.
  if (tick == 0) {
    s -= 0.004;
    if (engine::le(s, 0.9)) tick = 1;
  } else {
    s += 0.004;
    if (engine::ge(s, 1.1)) tick = 0;
  }
  image_xscale = s;
  image_yscale = s;
}

void Button_Start_obj::on_user_event_0() {
  engine::Game& g = game();
  g.remove_all<Button_Main_Menu_obj>();
  g.remove_all<Button_Quit_obj>();
  g.remove_all<Button_Help_obj>();
  g.remove_all<FK_Logo_obj>();
  g.remove_all<BRL_Logo_obj>();
  g.remove_all<Button_Options_obj>();
  // Looked up by name, and a null result, when no such class is found, skips the removal.
  if (const engine::ClassInfo* panel = engine::ClassRegistry::get().find("Button_Highscore_obj")) {
    g.remove_all(*panel);
  }
  set_timer(1, 1);
  set_timer(0, g.room_speed());
}

void Button_Start_obj::on_timer_1() {
  x -= kSlidePerFrame;
  // Arming the timer again keeps the slide going each frame until the control is removed.
  set_timer(1, 1);
}

void Button_Start_obj::on_timer_0() {
  const Controller_obj* controller = game().first<Controller_obj>();
  bool placing_soon = controller && controller->timer_running(Controller_obj::kPlaceControlsTimer);
  if (global().level_has_started != 0 || placing_soon) return;  // keep sliding out of view
  engine::View v = game().view();
  game().create<Player_obj>(v.x + 128, v.y + 256);
  On_Level_Start_scr(fw());
  remove();
}

void Button_Start_obj::dump_fields(engine::StateWriter& out) const {
  Button_par::dump_fields(out);
  out.field("tick", tick);
  out.field("s", s);
}

void Button_Main_Menu_obj::on_create() {
  if (global().level_has_started == 0 && global().level_completed == 0) {
    remove();
    return;
  }
  Button_par::on_create();
  set_look("Main Menu", engine::kAqua, engine::kBlack);
}

void Button_Main_Menu_obj::on_user_event_0() {
  if (phone_with_advertising(*this) && global().interstitial_loaded != 0) {
    fw().ads().interstitial_show();
    // Cleared so that the timer handler, two frames later, requests the next advertisement.
    global().interstitial_loaded = 0;
  }
  set_timer(0, 2);
}

void Button_Main_Menu_obj::on_timer_0() {
  if (phone_with_advertising(*this) && global().interstitial_loaded == 0) {
    fw().ads().interstitial_load();
  }
  global().quit_to_menu = 1;
  game().goto_room("Main_room");
}

}  // namespace flarnwick
