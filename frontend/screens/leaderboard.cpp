/*
 * Draws a fixed frame of boxes, titles and lines, then either a notice or the ranked rows,
 * depending on the login state. The helpers turn design units into GUI pixels, and the row helper
 * fetches one entry from the online client and prints it in a column. No entries are stored here.
 */
#include "frontend/screens/leaderboard.hpp"

#include <algorithm>

#include "game/run/ranking.hpp"

namespace flarnwick {

ENGINE_REGISTER(Leaderboard_obj);

namespace {
constexpr double kRowScale = 0.36;
// A column of rows: where its text starts and its score ends.
struct Column {
  double text_x, score_x;
};
constexpr Column kFirst{62, 318}, kSecond{382, 638}, kWindow{698, 954};
}  // namespace

void Leaderboard_obj::on_draw_gui() {
  engine::Game& g = game();
  services::Online& online = fw().online();
  const double sx = global().scaleX, sy = global().scaleY;
  auto text = [&](double x, double y, const std::string& t, double scale) {
    g.draw_text(x * sx, y * sy, t, scale * sx, scale * sy, 0);
  };
  auto sprite = [&](const char* name, double x, double y, double xs, double ys, double alpha) {
    g.draw_sprite(name, 0, x * sx, y * sy, xs * sx, ys * sy, 0, engine::kWhite, alpha);
  };
  auto line = [&](double x1, double y1, double x2, double y2) {
    g.draw_line(x1 * sx, y1 * sy, x2 * sx, y2 * sy, engine::kBlack);
  };
  // One row: "rank. name" from the column's left, the score ending at its right.
  auto row = [&](const Column& column, double y, int rank) {
    // Alignment stays as last set, so this leaves it on right; centred text has to be drawn before
    // the first row.
    g.set_halign(engine::HAlign::left);
    // Ranks count from 1 but the client's entries from 0, hence rank - 1.
    text(column.text_x, y,
         std::to_string(rank) + ". " + shown_entry_name(online.entry_name(kLeaderboard, rank - 1)),
         kRowScale);
    g.set_halign(engine::HAlign::right);
    text(column.score_x, y, engine::number_text(online.entry_score(kLeaderboard, rank - 1)),
         kRowScale);
  };

  g.set_alpha(1);
  g.set_font();
  g.set_valign(engine::VAlign::top);
  g.set_halign(engine::HAlign::centre);
  g.set_colour(engine::kBlack);
  sprite("Box_512x256_spr", 350, 188, 1.2, 1.4, 1);
  sprite("Logo_spr", 350, 188, 1, 1, 0.1);
  sprite("Box_192x256_spr", 832, 188, 1.5, 1.4, 1);
  text(832, 16, "Your rank", 0.6);
  text(350, 16, "LEADERBOARD", 0.6);
  text(988, 554, global().version, 0.4);
  line(768, 48, 896, 48);
  line(350, 48, 350, 330);
  line(156, 48, 540, 48);

  if (!online.logged_in()) {
    text(190, 102, "Could not connect#to server", 0.5);
    text(190, 166, "Scores are saved and#submitted when the#server is back online", 0.4);
    text(190, 262,
         "Your High Score#" + own_shown_name(global().player_name) + "  -  " +
             engine::number_text(global().high_score),
         0.5);
    return;
  }
  // These bars go under the rows, so they are drawn first: one behind rank 1 at y 58, one behind
  // the window's seventh slot at y 178.
  g.draw_rectangle_gradient(56 * sx, 58 * sy, 324 * sx, 76 * sy, engine::kYellow, engine::kGreen);
  g.draw_rectangle_gradient(694 * sx, 179 * sy, 960 * sx, 196 * sy, engine::kAqua, engine::kGreen);
  int count = online.entry_count(kLeaderboard);
  for (int k = 1; k <= std::min(count, 15); ++k) row(kFirst, 38 + 20 * k, k);
  for (int k = 16; k <= std::min(count, 30); ++k) row(kSecond, 38 + 20 * (k - 15), k);
  int own = own_rank(online, global().player_name);
  // The slot advances even for ranks below 1, which keeps the player in slot 7. With own 3, ranks
  // -3 to 0 leave four slots blank and rank 1 lands in slot 5, at y 138.
  for (int rank = own - 6, slot = 1; rank <= std::min(count, own + 8); ++rank, ++slot) {
    if (rank >= 1) row(kWindow, 38 + 20 * slot, rank);
  }
}

}  // namespace flarnwick
