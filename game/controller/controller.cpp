#include "game/controller/controller.hpp"

#include <algorithm>

#include "frontend/controls/logos.hpp"
#include "frontend/controls/start_controls.hpp"
#include "frontend/controls/title_controls.hpp"
#include "frontend/online/login_callback.hpp"
#include "game/generator/world_generator.hpp"
#include "game/player/player.hpp"
#include "game/run/run.hpp"
#include "game/texts/texts.hpp"
#include "game/world/world_objects.hpp"

namespace flarnwick {

ENGINE_REGISTER(Controller_obj);

using engine::Platform;

const LevelRow& level_row_for(double level_progress) {
  const LevelRow* reached = &kLevelTable.front();
  for (const LevelRow& row : kLevelTable) {
    // The scan needs no early exit because the thresholds ascend, so the last match is the highest
    // level reached. Progress 250 passes 0, 100 and 200 and yields level 3; anything below the
    // first threshold falls back to the first row.
    if (engine::ge(level_progress, row.progress_from)) reached = &row;
  }
  return *reached;
}

namespace {

// The top-10 panel comes with the leaderboard screens; it is found by name so the controller works
// without it.
const engine::ClassInfo* highscore_panel_class() {
  return engine::ClassRegistry::get().find("Button_Highscore_obj");
}

// Asked once, at creation. Where it is false the login check is never armed, and since that check
// is what arms the login itself, neither timer runs.
bool runs_login_loop(const GameObject& self) {
  return self.global().html5_enabled == 0 && self.game().platform() != Platform::win8;
}

}  // namespace

void Controller_obj::on_create() {
  Globals& g = global();
  if (g.html5_enabled == 0) {
    Platform platform = game().platform();
    if (platform == Platform::android || platform == Platform::ios) {
      if (g.advertising_enabled != 0) {
        fw().ads().banner_add(g.banner_id, 1);
      } else {
        fw().ads().banner_remove();
      }
    } else if (platform == Platform::win8 && g.advertising_enabled != 0) {
      fw().ads().slot_enable(0, game().gui_height() - 250, 0);
    }
  }
  // Starting from the current level keeps the step handler from announcing a level that was
  // already reached before this controller existed.
  level_previous = g.level_on;
  set_timer(kPlaceControlsTimer, game().room_speed() / 2);
  if (runs_login_loop(*this)) set_timer(kLoginCheckTimer, game().room_speed() / 2);
}

void Controller_obj::on_timer_2() {
  engine::Game& g = game();
  engine::View v = g.view();
  auto place = [&](const engine::ClassInfo& cls, double dx, double dy) {
    g.create(cls, v.x + dx, v.y + dy);
  };
  // The two flags select the set: after a finished run only Start and Main Menu appear, with
  // neither flag set the whole title screen does, and during a run no Start button or title
  // control is placed.
  bool running = global().level_has_started != 0;
  bool completed = global().level_completed != 0;
  if (!running) place(Button_Start_obj::static_class(), 832, 416);
  if (completed) place(Button_Main_Menu_obj::static_class(), 224, 416);
  if (!running && !completed) {
    place(Button_Quit_obj::static_class(), 192, 96);
    place(FK_Logo_obj::static_class(), 512, 160);
    place(BRL_Logo_obj::static_class(), 512, 392);
    if (const engine::ClassInfo* panel = highscore_panel_class()) place(*panel, 832, 192);
    place(Button_Help_obj::static_class(), 192, 288);
    place(Button_Options_obj::static_class(), 192, 192);
  }
}

void Controller_obj::on_timer_4() {
  services::Online& online = fw().online();
  if (online.responding() && !online.logged_in()) {
    online.set_notice_mask(0);
    online.set_login_name(global().player_name);
    set_timer(kLoginTimer, game().room_speed());
  }
  // Re-armed whether or not a login was needed, so a login lost later is tried again within about
  // ten seconds. The login timer fires after one second, well before the next check.
  set_timer(kLoginCheckTimer, game().room_speed() * 10);
}

void Controller_obj::on_timer_6() {
  // The callback captures the game rather than this controller, so an answer that arrives late
  // does not depend on the controller still existing.
  Flarnwick* game_ptr = &fw();
  fw().online().login_guest(
      [game_ptr](int result) { Online_login_callback_scr(*game_ptr, result); });
}

void Controller_obj::on_global_hold() {
  Globals& g = global();
  if (g.level_has_started == 0) return;

  // 1. Steer the bird an eighth of the remaining way toward the pointer.
  if (Player_obj* player = game().first<Player_obj>()) {
    if (player->firing_bullet == 0) player->image_speed = std::min(g.player_speed, 0.8);
    double px = game().pointer_room_x(), py = game().pointer_room_y();
    double distance = engine::point_distance(player->x, player->y, px, py);
    // The speed shrinks with the distance, so the bird glides in without overshooting: 160 units
    // away it moves 20, then from 140 it moves 17.5.
    player->move_towards_point(px, py, distance / 8);
  }

  // 2. Speed, progress, distance, the level table, the scroll.
  if (engine::le(g.level_on, g.levels_max)) {
    // The gain grows with the level, so reaching full speed from rest takes about 50 held frames
    // at any level: 0.02 each at level 1, 0.06 each at level 3.
    if (engine::lt(g.player_speed, g.level_on)) g.player_speed += 0.02 * g.level_on;
    // Progress needs a scroll speed above 2 and stops at the end of the last level. At 0.04 a
    // frame, one level of 100 units takes about 2500 held frames.
    if (engine::lt(g.level_progress, g.levels_max * 100) && engine::gt(g.bgspeed, 2)) {
      g.level_progress += 0.04;
    }
    if (engine::gt(g.bgspeed, 1)) g.distance_moved += g.player_speed / 40;
    // Looked up after progress has grown, so a threshold crossed in this frame changes the level
    // and its target speed at once.
    const LevelRow& row = level_row_for(g.level_progress);
    g.level_on = row.level;
    g.speed_destination = row.target_speed;
    if (engine::lt(g.bgspeed, g.speed_destination)) g.bgspeed += 0.02;
  }
}

void Controller_obj::on_step() {
  Globals& g = global();
  if (g.level_has_started == 0) return;
  engine::Game& eg = game();

  // 1. A press on the pause icon, strictly inside the bottom-right square of the GUI layer. The
  //    GUI pointer is in GUI pixels in every build, so the square is where the icon is drawn; the
  //    browser build gets no view offset (that would put the square below the window).
  const engine::Pointer& pointer = eg.pointer();
  if (pointer.pressed) {
    double gx = eg.pointer_gui_x(), gy = eg.pointer_gui_y();
    if (engine::gt(gx, 944 * g.scaleX) && engine::lt(gx, 1024 * g.scaleX) &&
        engine::gt(gy, 496 * g.scaleY) && engine::lt(gy, 576 * g.scaleY)) {
      eg.goto_room("Pause_room");
    }
  }

  // 2. Slow down while the player lets go.
  Player_obj* player = eg.first<Player_obj>();
  if (!pointer.held) {
    g.player_speed -= 0.02 * g.level_on;
    if (engine::le(g.player_speed, 0)) g.player_speed = 0;
    g.bgspeed -= 0.1;
    if (engine::le(g.bgspeed, 0)) g.bgspeed = 0;
    if (player) {
      if (player->firing_bullet == 0) player->image_speed = std::max(g.player_speed, 0.1);
      player->hspeed = 0;
      player->vspeed = 0;
    }
  }

  // 3. The multiplier decays while the scroll is slow; above 1 the bonus bar runs down with it.
  if (engine::le(g.bgspeed, g.level_on - 1)) {
    g.multiplier -= 0.005;
    if (engine::le(g.multiplier, 1)) {
      g.multiplier = 1;
    } else {
      g.bonus_counter -= 0.005;
      if (engine::le(g.bonus_counter, 0)) g.bonus_counter = 1;
    }
  }

  // 4. A new column whenever the right edge is free.
  generate_world(*this);

  // 5. The background drifts a little faster than the world.
  eg.set_background_hspeed(0, -(g.bgspeed * 1.1));

  // 6. Announce each level from 2 on once per run. Every run starts at level 1, which the run
  // start greets itself, so level 1 only brings the last announced level back.
  if (g.level_on == 1) {
    level_previous = 1;
  } else if (level_previous != g.level_on) {
    engine::View v = eg.view();
    auto* text = eg.create<Text_Info_obj>(v.x + v.w / 2, v.y + v.h / 2);
    text->mytxt = "Level " + engine::number_text(g.level_on);
    text->scale = 1.8;
    txt = text->id();
    level_previous = g.level_on;
    fw().play_effect("LevelUp_snd");
  }
}

void Controller_obj::on_room_start() {
  Globals& g = global();
  if (g.quit_to_menu == 0) return;
  On_Level_End_scr(fw());
  engine::Game& eg = game();
  eg.remove_all<Button_Main_Menu_obj>();
  eg.remove_all<Button_Quit_obj>();
  eg.remove_all<Button_Help_obj>();
  eg.remove_all<FK_Logo_obj>();
  eg.remove_all<BRL_Logo_obj>();
  eg.remove_all<Button_Options_obj>();
  if (const engine::ClassInfo* panel = highscore_panel_class()) eg.remove_all(*panel);
  eg.remove_all<Button_Start_obj>();
  eg.remove_all<Player_Dead_obj>();
  eg.remove_all<Text_Info_obj>();
  eg.remove_all<Text_obj>();
  // Cleared after the level-end routine has run, so controls placed later are not those of a
  // finished run. Clearing quit_to_menu keeps the next room start from repeating the cleanup.
  g.level_completed = 0;
  g.quit_to_menu = 0;
}

void Controller_obj::on_draw() {
  if (global().level_has_started == 0 || !game().pointer().held) return;
  const Player_obj* player = game().first<Player_obj>();
  if (!player) return;
  double px = game().pointer_room_x(), py = game().pointer_room_y();
  game().draw_line(px, py, player->x, player->y - 64, engine::kGrey);
  game().draw_sprite("Touch_Circle_spr", 0, px, py);
}

void Controller_obj::dump_fields(engine::StateWriter& out) const {
  out.field("level_previous", level_previous);
  out.field("txt", txt);
  out.field("top", top);
  out.field("i", i);
  // p_name is the GUI draw's own copy of the shown name, not game state: a dump must not depend on
  // which frames were drawn.
}

}  // namespace flarnwick
