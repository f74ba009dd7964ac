/*
 * Draws two screens of fixed content from constant tables. Positions and scales are written in
 * design units, and each draw multiplies them by scaleX and scaleY, which the start-up object sets
 * before it opens the main room. Nothing is kept between frames, so a change of those factors
 * shows in the next one. Both handlers set alpha, font, colour and alignment before their first
 * text, so neither relies on what was drawn earlier.
 */
#include "frontend/screens/help.hpp"

namespace flarnwick {

ENGINE_REGISTER(Help_obj);
ENGINE_REGISTER(Credits_obj);

namespace {
struct Picture {
  const char* sprite;
  int frame;
  double x, y, scale;
};

// The pickups, left to right, each with the points (or the effect) it gives.
struct Pickup {
  Picture picture;
  const char* value;
  double text_scale;
};
// Neighbours stand 96 apart, from 128 to 896, which centres the row on x 512; the hazards use the
// same nine columns.
constexpr Pickup kPickups[] = {
    {{"BRL_PL_Diamond_spr", 0, 128, 180, 0.7}, "10", 0.6},
    {{"BRL_PL_Diamond_spr", 1, 224, 180, 0.7}, "50", 0.6},
    {{"BRL_PL_Diamond_spr", 2, 320, 180, 0.7}, "100", 0.6},
    {{"BRL_PL_Diamond_spr", 3, 416, 180, 0.7}, "250", 0.6},
    {{"Coin_Silver_spr", 0, 512, 180, 0.7}, "10", 0.6},
    {{"Coin_Gold_spr", 0, 608, 180, 0.7}, "50", 0.6},
    {{"Dropping_Packet_spr", 0, 704, 188, 0.7}, "100", 0.6},
    {{"Bonus_96x96_spr", 0, 800, 180, 0.6}, "Bonus#Multiplier", 0.4},
    {{"Pickup_Rapid_Fire_spr", 0, 896, 180, 0.7}, "Rapid Fire#5 Seconds", 0.4},
};

// The hazards, left to right.
constexpr Picture kHazards[] = {
    {"Enemy1_spr", 0, 128, 305, 0.7},        {"Enemy2_spr", 1, 224, 305, 0.7},
    {"Enemy3_spr", 2, 320, 305, 0.7},        {"Eat_Player_spr", 3, 416, 305, 0.7},
    {"Kill_spr", 0, 512, 305, 0.7},          {"Missile_spr", 0, 608, 305, 0.7},
    {"Block_1_96x96_spr", 0, 704, 305, 0.5}, {"Block_1_96x96_spr", 1, 800, 305, 0.5},
    {"Block_5_96x96_spr", 1, 896, 305, 0.5},
};

// A design-space text: top-aligned, centred on x, in the current colour.
struct Line {
  const char* text;
  double x, y, scale;
};
}  // namespace

void Help_obj::on_draw_gui() {
  engine::Game& g = game();
  const double sx = global().scaleX, sy = global().scaleY;
  // With sx 2 and sy 1.5, the first pickup at (128, 180) and scale 0.7 lands at (256, 270) with
  // scales 1.4 and 1.05.
  auto picture = [&](const Picture& p, double alpha = 1) {
    g.draw_sprite(p.sprite, p.frame, p.x * sx, p.y * sy, p.scale * sx, p.scale * sy, 0,
                  engine::kWhite, alpha);
  };
  auto text = [&](const std::string& t, double x, double y, double scale) {
    g.draw_text(x * sx, y * sy, t, scale * sx, scale * sy, 0);
  };
  g.set_alpha(1);
  g.set_font();
  g.set_colour(engine::kBlack);
  g.set_valign(engine::VAlign::top);
  g.set_halign(engine::HAlign::centre);

  // Comes first because later drawing covers it. It bypasses the helper since its two scales
  // differ and a Picture holds only one.
  g.draw_sprite("Box_512x256_spr", 0, 512 * sx, 188 * sy, 1.8 * sx, 1.4 * sy, 0, engine::kWhite, 1);
  picture({"Logo_spr", 0, 148, 80, 0.5}, 0.2);
  text("FLARNWICK HELP", 512, 16, 0.6);
  text(global().version, 988, 554, 0.4);
  text("Tap and hold to control your bird and gain speed.", 512, 50, 0.5);
  text("Keep moving, or your bonus will drop!", 512, 80, 0.5);
  text("Pick up these goodies", 512, 120, 0.6);
  text("...and avoid bumping in to", 512, 245, 0.6);
  for (const Pickup& p : kPickups) picture(p.picture);
  // A second pass puts the captions over the pictures; they share y 200 even where a picture sits
  // lower, such as the packet at 188.
  for (const Pickup& p : kPickups) text(p.value, p.picture.x, 200, p.text_scale);
  for (const Picture& p : kHazards) picture(p);
}

void Credits_obj::on_draw_gui() {
  // The adjacent literals in the third entry join into one text.
  static constexpr Line kLines[] = {
      {"CREDITS", 512, 460, 0.4},
      {"Game Design, Programming, Music and Sound FX by the Flarnwick developers", 512, 485, 0.35},
      {"Graphics by the Flarnwick developers / Lato typeface by Lukasz Dziedzic and the Flarnwick "
       "developers",
       512, 505, 0.35},
      {"Copyright the Flarnwick developers / Flarnwick", 512, 530, 0.3},
      {"All rights reserved", 512, 550, 0.3},
  };
  engine::Game& g = game();
  const double sx = global().scaleX, sy = global().scaleY;
  g.set_alpha(1);
  g.set_font();
  g.set_valign(engine::VAlign::top);
  g.set_halign(engine::HAlign::centre);
  g.set_colour(engine::kGrey);
  for (const Line& line : kLines) {
    g.draw_text(line.x * sx, line.y * sy, line.text, line.scale * sx, line.scale * sy, 0);
  }
}

}  // namespace flarnwick
