#include "game/texts/texts.hpp"

#include "engine/game.hpp"

namespace flarnwick {

ENGINE_REGISTER(Text_Info_par);
ENGINE_REGISTER(Text_Info_obj);
ENGINE_REGISTER(Text_par);
ENGINE_REGISTER(Text_obj);

namespace {

// How long each kind of text waits before it starts to fade, and how fast it rises.
constexpr int kAnnouncementWait = 180;
constexpr double kAnnouncementRise = -4;
constexpr int kPopupWait = 30;
constexpr double kPopupRise = -2;
// Each fade step: this much less opaque and this much larger (added, not multiplied).
constexpr double kFadeStep = 0.02;
constexpr double kGrowStep = 0.02;

// One fade step of either kind; true when the text has faded out and was removed.
bool fade_step(engine::Instance& text, double& alpha, double& scale) {
  alpha -= kFadeStep;
  scale += kGrowStep;
  if (engine::le(alpha, 0)) {
    text.remove();
    return true;
  }
  text.set_timer(0, 1);
  return false;
}

// Black, centred on the position, in the one font; the opacity is set back to 1 afterwards.
void draw_floating_text(engine::Game& game, double x, double y, const std::string& text,
                        double alpha, double scale) {
  game.set_font();
  game.set_halign(engine::HAlign::centre);
  game.set_valign(engine::VAlign::middle);
  game.set_colour(engine::kBlack);
  game.set_alpha(alpha);
  game.draw_text(x, y, text, scale, scale, 0);
  game.set_alpha(1);
}

void dump_text(engine::StateWriter& out, const std::string& mytxt, double alpha, double scale) {
  out.field("mytxt", mytxt);
  out.field("alpha", alpha);
  out.field("scale", scale);
}

}  // namespace

// ---------------------------------------------------------------- the announcement

void Text_Info_par::on_create() {
  mytxt = "hello world";
  alpha = 1;
  scale = 1;
  vspeed = 0;
  set_timer(0, kAnnouncementWait);
}

void Text_Info_par::on_timer_0() {
  // From the first step on the announcement rises; the last step rises too.
  vspeed = kAnnouncementRise;
  fade_step(*this, alpha, scale);
}

void Text_Info_par::on_draw() { draw_floating_text(game(), x, y, mytxt, alpha, scale); }

void Text_Info_par::dump_fields(engine::StateWriter& out) const {
  dump_text(out, mytxt, alpha, scale);
}

// ---------------------------------------------------------------- the score pop-up

void Text_par::on_create() {
  mytxt = "hello world";
  alpha = 1;
  scale = 1;
  vspeed = kPopupRise;
  set_timer(0, kPopupWait);
}

void Text_par::on_timer_0() { fade_step(*this, alpha, scale); }

void Text_par::on_draw() { draw_floating_text(game(), x, y, mytxt, alpha, scale); }

void Text_par::dump_fields(engine::StateWriter& out) const { dump_text(out, mytxt, alpha, scale); }

}  // namespace flarnwick
