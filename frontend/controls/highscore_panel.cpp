/*
 * Draws the title screen's score panel and reacts to a tap on it. The tap's user event arms timer
 * 0, whose handler logs in as a guest or moves to the leaderboard room. Drawing asks the online
 * service for the login state on every call, so the panel changes from the notice to the list as
 * soon as that state does.
 */
#include "frontend/controls/highscore_panel.hpp"

#include <algorithm>

#include "frontend/online/login_callback.hpp"
#include "game/run/ranking.hpp"

namespace flarnwick {

ENGINE_REGISTER(Button_Highscore_obj);

void Button_Highscore_obj::on_create() {
  // No return follows remove(), so the rest of the create still fills in the fields.
  if (global().html5_enabled != 0 || game().platform() == engine::Platform::win8) remove();
  Button_par::on_create();
  buttoncolor = engine::kWhite;
}

void Button_Highscore_obj::on_timer_0() {
  services::Online& online = fw().online();
  if (!online.logged_in()) {
    online.set_login_name(global().player_name);
    Flarnwick& game = fw();
    // The callback holds the game object rather than this control, so it does not depend on the
    // control still existing.
    online.login_guest([&game](int result) { Online_login_callback_scr(game, result); });
  }
  // Tested anew rather than in an else branch: a login that finishes inside login_guest opens the
  // room on the same tap, a later one needs another tap.
  if (online.logged_in()) game().goto_room("Highscore_room");
}

void Button_Highscore_obj::on_draw() {
  engine::Game& g = game();
  services::Online& online = fw().online();
  // The vertical alignment is left as the draw before this one set it.
  auto text = [&](double dx, double dy, const std::string& t, double scale) {
    g.draw_text(x + dx, y + dy, t, scale, scale, 0);
  };
  auto line = [&](double x1, double y1, double x2, double y2) {
    g.draw_line(x + x1, y + y1, x + x2, y + y2, engine::kBlack);
  };
  engine::Colour tint = pressed != 0 ? engine::halve_colour(buttoncolor) : buttoncolor;
  g.set_alpha(1);
  g.set_font();
  g.draw_sprite("Box_192x256_spr", 0, x, y, 1.5, 1.3, 0, tint, 1);
  g.set_colour(engine::kBlack);
  g.set_halign(engine::HAlign::centre);
  text(0, -148, "TOP 10", 0.7);
  line(-96, -132, 96, -132);

  const std::string& name = global().player_name;
  std::string best = engine::number_text(global().high_score);
  if (!online.logged_in()) {
    text(0, -72, "Waiting for#highscore server", 0.5);
    text(0, -8, "Scores are saved and#submitted when the#server is alive", 0.4);
    text(0, 88, "Your High Score#" + own_shown_name(name) + "  -  " + best, 0.5);
    return;
  }
  g.draw_rectangle(x - 124, y + 144, x + 124, y + 164);
  g.set_colour(engine::kWhite);
  text(0, 152, "Tap to view Leaderboard", 0.4);
  g.set_colour(engine::kBlack);
  int count = std::min(online.entry_count(kLeaderboard), 10);
  for (int k = 1; k <= count; ++k) {
    // Rows are 21 apart: row 1 lies at -115 and row 10 at 74, above the own rank's heading at 101.
    double row_y = -136 + 21 * k;
    g.set_halign(engine::HAlign::left);
    text(-128, row_y,
         std::to_string(k) + ". " + shown_entry_name(online.entry_name(kLeaderboard, k - 1)), 0.42);
    g.set_halign(engine::HAlign::right);
    text(128, row_y, engine::number_text(online.entry_score(kLeaderboard, k - 1)), 0.42);
  }
  g.draw_rectangle_gradient(x - 136, y + 114, x + 135, y + 137, engine::kDarkGreen, engine::kGreen);
  g.set_halign(engine::HAlign::centre);
  text(0, 101, "YOUR RANK", 0.42);
  line(-96, 89, 96, 89);
  g.set_halign(engine::HAlign::left);
  text(-128, 124, std::to_string(own_rank(online, name)) + ". " + own_shown_name(name), 0.42);
  g.set_halign(engine::HAlign::right);
  text(128, 124, best, 0.42);
}

}  // namespace flarnwick
