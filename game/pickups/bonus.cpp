/*
 * Runs two pickups and the timed bonus that one of them starts. Each pickup draws its look at
 * creation, sparkles on timer 0, which every call sets again, and pays out in user event 0 before
 * removing itself. The rapid-fire bonus works through the bird's fire_delay and shot timer, so it
 * has to put the delay back when it ends.
 */
#include "game/pickups/bonus.hpp"

#include <cmath>

#include "game/effects/effects.hpp"
#include "game/pickups/pickup_tiers.hpp"
#include "game/player/player.hpp"
#include "game/texts/texts.hpp"

namespace flarnwick {

ENGINE_REGISTER(Bonus_par);
ENGINE_REGISTER(Bonus_obj);
ENGINE_REGISTER(Pickup_Rapid_Fire_obj);
ENGINE_REGISTER(Bonus_Rapid_Fire_obj);

// ---------------------------------------------------------------- bonus pickup

double multiplier_after_bonus(double multiplier) { return engine::round_up(multiplier) + 1; }

void Bonus_par::on_create() {
  sparkle = game().create<BRL_FX_Sparkle_obj>(x, y)->id();
  Collectables_par::on_create();
  set_timer(0, 1);
  image_speed = 0;
  type = 1;
  // A draw of 96 passes 95 but not 98, giving look 2 and frame 1.
  type = tier_of(kBonusLookBounds, game().random().random_range(1, 100));
  image_index = type - 1;
}

void Bonus_par::on_timer_0() {
  sparkle_near(*this, 32);
  // The period is a real number of frames; a part of a frame counts as a whole one.
  const double period = game().random().random_range(10, 60) / type;
  // Look 3 divides the draw to between 3.33 and 20, so the wait is 4 to 20 frames.
  set_timer(0, static_cast<int>(engine::round_up(period)));
}

void Bonus_par::on_user_event_0() {
  game().create<BRL_FX_Pickup_Poof_obj>(x, y);
  // This comes before the notice, which shows the new value. A multiplier of 2 becomes 3; 2.2 is
  // rounded up to 3 first and becomes 4.
  global().multiplier = multiplier_after_bonus(global().multiplier);
  fw().play_effect("BonusX_snd");
  global().bonus_counter = 1;
  auto* notice = game().create<Text_Info_obj>(x, y);
  notice->scale = 1;
  notice->mytxt = "* BONUS x " + engine::number_text(global().multiplier) + " *";
  remove();
}

void Bonus_par::on_destroy() {
  // The effect is held by id, not by pointer, so one that has already gone is simply not found.
  if (engine::Instance* effect = game().find(sparkle)) effect->remove();
}

void Bonus_par::dump_fields(engine::StateWriter& out) const {
  Collectables_par::dump_fields(out);
  out.field("type", type);
  out.field("sparkle", sparkle);
}

// ---------------------------------------------------------------- rapid-fire pickup

void Pickup_Rapid_Fire_obj::on_create() {
  Collectables_par::on_create();
  set_timer(0, 1);
  image_speed = 0;
  image_index = 0;
  type = 1;
  type = tier_of(kRapidFireLookBounds, game().random().random_range(1, 100));
  image_index = type - 1;
}

void Pickup_Rapid_Fire_obj::on_timer_0() {
  sparkle_near(*this, 16);
  // Looks 1 to 4 give 120, 60, 40 and 30 frames, with no remainder lost in the integer division.
  set_timer(0, 120 / type);
}

void Pickup_Rapid_Fire_obj::on_user_event_0() {
  // The old bonus must go before the new one is created: left running, its timer 0 would set the
  // delay back to 120 too early, and the reverse order would remove the new bonus as well.
  game().remove_all<Bonus_Rapid_Fire_obj>();
  game().create<Bonus_Rapid_Fire_obj>(x, y);
  fw().play_effect("RapidFire_snd");
  remove();
}

void Pickup_Rapid_Fire_obj::dump_fields(engine::StateWriter& out) const {
  Collectables_par::dump_fields(out);
  out.field("type", type);
}

// ---------------------------------------------------------------- rapid-fire bonus

void Bonus_Rapid_Fire_obj::on_create() {
  if (Player_obj* bird = game().first<Player_obj>()) {
    bird->fire_delay = kFireDelay;
    // The shot timer may still hold a long wait set under the old delay, so it is restarted; later
    // shots read fire_delay.
    bird->set_timer(Player_obj::kShotTimer, kFireDelay);
  }
  set_timer(0, kFrames);
  cnt = 5;
  set_timer(1, game().room_speed());
}

void Bonus_Rapid_Fire_obj::on_timer_1() {
  cnt -= 1;
  // At 60 frames a second the count reaches 1 after 240 frames, and the last 60 complete the 300
  // of kFrames. Timer 1 is not set again here, so the count never shows 0.
  if (cnt == 1) {
    set_timer(0, game().room_speed());
  } else {
    set_timer(1, game().room_speed());
  }
}

// The shot already due still comes within 15 frames; the ones after it every 120 again.
void Bonus_Rapid_Fire_obj::on_timer_0() {
  if (Player_obj* bird = game().first<Player_obj>()) bird->fire_delay = kNormalFireDelay;
  remove();
}

void Bonus_Rapid_Fire_obj::on_draw_gui() {
  const Globals& g = global();
  game().set_font();
  game().set_colour(engine::kBlack);
  game().set_halign(engine::HAlign::centre);
  game().set_valign(engine::VAlign::middle);
  game().draw_text(512 * g.scaleX, 96 * g.scaleY,
                   "Rapid Fire " + engine::number_text(cnt) + " seconds", g.scaleX, g.scaleY, 0);
}

void Bonus_Rapid_Fire_obj::dump_fields(engine::StateWriter& out) const {
  GameObject::dump_fields(out);
  out.field("cnt", cnt);
}

}  // namespace flarnwick
