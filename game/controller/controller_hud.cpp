// The level controller's drawing over the screen: one panel chosen by the run state, then the debug
// overlay. Everything but the overlay is laid out on the 1024 by 576 design space and stretched by
// the GUI scale.
#include <string>
#include <vector>

#include "frontend/controls/logos.hpp"
#include "game/controller/controller.hpp"
#include "game/run/ranking.hpp"
#include "game/run/run.hpp"

namespace flarnwick {

using engine::Colour;
using engine::HAlign;
using engine::VAlign;

namespace {

constexpr double kBoxOpacity = 0.9;

// The added 0.0 makes the argument a double even if rounding returns an integer type, and turns a
// negative zero into a plain one.
std::string whole(double v) { return engine::number_text(engine::round_nearest(v) + 0.0); }

// Design space to GUI pixels.
struct GuiScale {
  // GUI pixels per design unit, separately for each axis: with sx at 1.25, design x 512 lands on
  // pixel 640.
  double sx, sy;
  double x(double design_x) const { return design_x * sx; }
  double y(double design_y) const { return design_y * sy; }
};

// Scales the letters along with the position, so text keeps its place and proportion inside the
// boxes. Colour and alignment are whatever the caller set last.
void text_at(engine::Game& g, const GuiScale& s, double x, double y, const std::string& text,
             double scale) {
  g.draw_text(s.x(x), s.y(y), text, scale * s.sx, scale * s.sy);
}

// Takes its tint and opacity as arguments, so unlike the text helper it does not rely on the
// colour set before the call.
void sprite_at(engine::Game& g, const GuiScale& s, const char* sprite, double x, double y,
               double xscale, double yscale, Colour tint, double alpha) {
  g.draw_sprite(sprite, 0, s.x(x), s.y(y), xscale * s.sx, yscale * s.sy, 0, tint, alpha);
}

// Leaves its colour set afterwards, so callers must choose a colour again before drawing text.
void rectangle_at(engine::Game& g, const GuiScale& s, double x1, double y1, double x2, double y2,
                  Colour colour) {
  g.set_colour(colour);
  g.draw_rectangle(s.x(x1), s.y(y1), s.x(x2), s.y(y2));
}

// White while the scroll is fast enough, pale yellow within one of the level number, pale red
// while the multiplier decays.
Colour speed_tint(double bgspeed, double level_on) {
  Colour tint = engine::kWhite;
  if (engine::le(bgspeed, level_on))
    tint = engine::merge_colour(engine::kYellow, engine::kWhite, 0.5);
  // Must come after the yellow test, because every speed that passes this one passes that one too.
  // At level 5 a scroll of 4.5 is yellow and 4 is red, the same limit at which the step handler
  // starts the decay.
  if (engine::le(bgspeed, level_on - 1))
    tint = engine::merge_colour(engine::kRed, engine::kWhite, 0.5);
  return tint;
}

// The exact opposite of runs_login_loop in the controller, so online rankings are offered just
// where a guest login is attempted. The two conditions have to change together.
bool local_scores_only(const GameObject& self) {
  return self.global().html5_enabled != 0 || self.game().platform() == engine::Platform::win8;
}

}  // namespace


// Resets opacity, font and vertical alignment first, because drawing settings persist between
// calls and the panels rely on these; each panel sets its own colour and horizontal alignment. A
// running level wins over a completed one. The title texts wait for the logo, so they stay hidden
// until the timer has placed the title controls. The debug overlay comes last to lie on top of the
// panel.
void Controller_obj::on_draw_gui() {
  engine::Game& g = game();
  g.set_alpha(1);
  g.set_font();
  g.set_valign(VAlign::top);
  if (global().level_has_started != 0) {
    draw_hud();
  } else if (global().level_completed != 0) {
    draw_game_over();
  } else if (g.exists<FK_Logo_obj>()) {
    draw_title_texts();
  }
  if (global().debug != 0) draw_debug_overlay();
}

void Controller_obj::draw_hud() {
  engine::Game& g = game();
  const Globals& gl = global();
  GuiScale s{gl.scaleX, gl.scaleY};

  // Goes first because later drawing covers earlier drawing; the boxes, bars and texts all lie
  // over it.
  sprite_at(g, s, "GUI_bg_spr", 0, 0, 1, 1, engine::kWhite, 0.9);
  sprite_at(g, s, "Button_Pause_spr", 976, 528, 1, 1, engine::kWhite, 0.8);
  const char* box = "dash_box_headline_128x56_spr";
  sprite_at(g, s, box, 112, 37, 1, 1, speed_tint(gl.bgspeed, gl.level_on), kBoxOpacity);
  sprite_at(g, s, box, 256, 37, 1, 1, engine::kWhite, kBoxOpacity);
  sprite_at(g, s, box, 768, 37, 1, 1, engine::kWhite, kBoxOpacity);
  sprite_at(g, s, box, 912, 37, 1, 1, engine::kWhite, kBoxOpacity);

  // The bonus bar shows what is left of the current multiplier step, the level bar the progress
  // within the current level.
  rectangle_at(g, s, 206, 56, 306, 60, engine::kDarkGrey);
  rectangle_at(g, s, 862, 56, 962, 60, engine::kDarkGrey);
  // Green is laid over the dark track, from the same left edge. A bonus counter of 0.25 fills 206
  // to 231 of the 100-unit track.
  rectangle_at(g, s, 206, 56, 206 + 100 * gl.bonus_counter, 60, engine::kGreen);
  // Subtracting the completed levels leaves 0 to 100 units, which is exactly the track's width.
  // Progress 250 at level 3 ends at 862 + 250 - 200 = 912, half full.
  rectangle_at(g, s, 862, 56, 862 + gl.level_progress - 100 * (gl.level_on - 1), 60,
               engine::kGreen);

  g.set_halign(HAlign::centre);
  // The bars left green as the current colour.
  g.set_colour(engine::kWhite);
  text_at(g, s, 112, 7, "SPEED", 0.45);
  text_at(g, s, 256, 7, "BONUS", 0.45);
  text_at(g, s, 768, 7, "DISTANCE", 0.45);
  text_at(g, s, 912, 7, "LEVEL", 0.45);

  g.set_colour(engine::kBlack);
  text_at(g, s, 112, 27, whole(gl.bgspeed), 0.7);
  // Rounded up, so the figure names the step being used up while the bar shows what remains of it:
  // a multiplier of 2.3 reads "x 3".
  text_at(g, s, 256, 24, "x " + engine::number_text(engine::round_up(gl.multiplier) + 0.0), 0.7);
  text_at(g, s, 768, 27, whole(gl.distance_moved), 0.7);
  text_at(g, s, 912, 24, whole(gl.level_on), 0.7);
  text_at(g, s, 512, 6, "High score " + whole(gl.high_score), 0.32);
  text_at(g, s, 512, 17, whole(gl.player_score), 1);
}

void Controller_obj::draw_game_over() {
  engine::Game& g = game();
  const Globals& gl = global();
  GuiScale s{gl.scaleX, gl.scaleY};
  double distance = engine::round_nearest(gl.distance_moved);
  // A score of zero leaves only what the distance contributes. Using the same function as the
  // total below keeps this row consistent with it.
  double distance_points = final_score(0, gl.distance_moved);

  sprite_at(g, s, "Box_512x256_spr", 512, 192, 1.5, 1.4, engine::kWhite, 1);
  g.set_colour(engine::kBlack);
  g.set_halign(HAlign::left);
  text_at(g, s, 200, 100, "Score", 0.8);
  text_at(g, s, 200, 140, "Distance  -  " + whole(distance) + " x 10", 0.8);

  g.set_halign(HAlign::centre);
  text_at(g, s, 512, 16, "GAME OVER", 1);
  // A '#' in the text starts a new line, so the total stands under its heading in one centred
  // call.
  text_at(g, s, 512, 192, "FINAL SCORE#" + whole(final_score(gl.player_score, gl.distance_moved)),
          0.9);

  std::string own_high_score = "Your high score : " + whole(gl.high_score);
  // Three outcomes: builds with local scores show just the stored best, a logged-in player sees
  // rank and shown name beside it, and a player without a login gets a notice above the same local
  // figure.
  if (local_scores_only(*this)) {
    text_at(g, s, 512, 320, own_high_score, 0.7);
  } else if (fw().online().logged_in()) {
    const services::Online& online = fw().online();
    int rank = own_rank(online, gl.player_name);
    // Kept in the member rather than a local, so the state dump reports the name last drawn.
    p_name = own_shown_name(gl.player_name);
    text_at(g, s, 512, 292, "YOUR ONLINE RANKING", 0.6);
    text_at(g, s, 512, 320, std::to_string(rank) + ". " + p_name + "  -  " + whole(gl.high_score),
            0.7);
  } else {
    text_at(g, s, 512, 292, "ONLINE RANKING NOT AVAILABLE", 0.6);
    text_at(g, s, 512, 320, own_high_score, 0.7);
  }

  // The figures share the rows of the labels at y 100 and 140 but end at x 800, so numbers of
  // different lengths line up on their last digit.
  g.set_halign(HAlign::right);
  text_at(g, s, 800, 100, whole(gl.player_score), 0.8);
  text_at(g, s, 800, 140, whole(distance_points), 0.8);
}

// Reached only while the title logo exists. Builds with local scores get the best and last score
// in a box; the others get the player's shown name and last score, and leave the box's place to
// the top-10 panel.
void Controller_obj::draw_title_texts() {
  engine::Game& g = game();
  const Globals& gl = global();
  GuiScale s{gl.scaleX, gl.scaleY};
  g.set_colour(engine::kBlack);
  g.set_halign(HAlign::centre);
  text_at(g, s, 988, 554, gl.version, 0.4);
  if (local_scores_only(*this)) {
    // These builds have no top-10 panel; this box stands where it stands elsewhere.
    sprite_at(g, s, "Box_192x256_spr", 832, 172, 1.3, 1, engine::kWhite, 1);
    text_at(g, s, 832, 96, "HIGH SCORE#" + whole(gl.high_score), 0.9);
    text_at(g, s, 832, 192, "LAST SCORE#" + whole(gl.last_score), 0.7);
  } else {
    p_name = own_shown_name(gl.player_name);
    text_at(g, s, 512, 256, p_name, 0.8);
    text_at(g, s, 512, 296, "Last score : " + whole(gl.last_score), 0.6);
  }
}

// Gathers its figures afresh on each call and draws them as a single text. The backing box has a
// fixed size in raw GUI pixels, so it does not grow when lines are added to the list.
void Controller_obj::draw_debug_overlay() {
  engine::Game& g = game();
  const Globals& gl = global();
  const services::Online& online = fw().online();
  auto flag = [](bool on) { return std::string(on ? "1" : "0"); };
  auto figure = [](double v) { return engine::number_text(v); };

  std::vector<std::string> lines{
      "Debug info",
      "Player name : " + gl.player_name,
      "FPS : " + figure(g.fps()),
      "FPS Real : " + whole(g.fps_real()),
      "GUI width : " + figure(g.gui_width()),
      "GUI height : " + figure(g.gui_height()),
      "Display width : " + figure(g.display_width()),
      "Display height : " + figure(g.display_height()),
      "Window width : " + figure(g.window_width()),
      "Window height : " + figure(g.window_height()),
      "scaleX : " + figure(gl.scaleX),
      "scaleY : " + figure(gl.scaleY),
      "Online connected : " + flag(online.connected()),
      "Online logged in : " + flag(online.logged_in()),
      "Online responding : " + flag(online.responding()),
      "Online logins : " + figure(online.login_count()),
      "Online ping : " + figure(online.ping()),
      "Online status : " + figure(online.status()),
      "Pointer GUI x : " + figure(g.pointer_gui_x()),
      "Pointer GUI y : " + figure(g.pointer_gui_y()),
      "Display DPI x : " + figure(g.display_dpi_x()),
      "Display DPI y : " + figure(g.display_dpi_y()),
  };
  std::string text;
  for (const std::string& line : lines) {
    // The separator goes before every line but the first, so the text neither starts nor ends with
    // an empty line.
    if (!text.empty()) text += '#';
    text += line;
  }

  g.set_colour(engine::kBlack);
  // Half opacity applies to the backing box alone; it is restored before the text, which would
  // otherwise be drawn see-through as well.
  g.set_alpha(0.5);
  g.draw_rectangle(8, 24, 320, 500);
  g.set_alpha(1);
  g.set_colour(engine::kWhite);
  // Set again because the panel drawn just before leaves its own alignment behind, and in some
  // states no panel has been drawn at all.
  g.set_halign(HAlign::left);
  g.set_valign(VAlign::top);
  g.set_font();
  g.draw_text(16, 32, text, 0.4, 0.4);
}

}  // namespace flarnwick
