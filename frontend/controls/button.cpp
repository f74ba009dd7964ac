/*
 * Supplies the defaults, press and release handling, drawing and state dump that the on-screen
 * controls share. A child's create calls the create here first and then changes the label and
 * colours, because this one overwrites them.
 */
#include "frontend/controls/button.hpp"

namespace flarnwick {

ENGINE_REGISTER(Button_par);

void Button_par::on_create() {
  buttontext = "Hello World!";
  textcolor = engine::kBlack;
  buttoncolor = engine::kAqua;
  pressed = 0;
}

void Button_par::set_look(const std::string& text, engine::Colour button, engine::Colour label) {
  buttontext = text;
  buttoncolor = button;
  textcolor = label;
}

void Button_par::on_press() {
  pressed = 1;
  fw().play_effect("ButtonPress_snd");
}

// Leaves pressed as it is; the release anywhere that follows in the same frame clears it.
void Button_par::on_release() {
  if (pressed == 0) return;  // the press began elsewhere
  fw().play_effect("ButtonRelease_snd");
  on_user_event_0();
}

void Button_par::on_global_release() { pressed = 0; }

void Button_par::on_draw() {
  engine::Colour tint = pressed != 0 ? engine::halve_colour(buttoncolor) : buttoncolor;
  game().draw_sprite(sprite_index, 0, x, y, image_xscale, image_yscale, 0, tint, 1);
  game().set_colour(textcolor);
  game().set_halign(engine::HAlign::centre);
  game().set_valign(engine::VAlign::middle);
  game().set_font();
  // The label grows with the sprite: at an image_xscale of 1.1 it is drawn at 0.77.
  game().draw_text(x, y, buttontext, 0.7 * image_xscale, 0.7 * image_yscale);
}

void Button_par::dump_fields(engine::StateWriter& out) const {
  out.field("buttontext", buttontext);
  out.field("textcolor", textcolor);
  out.field("buttoncolor", buttoncolor);
  out.field("pressed", pressed);
}

}  // namespace flarnwick
