#include "game/falling/falling.hpp"

#include "game/channel.hpp"
#include "game/effects/effects.hpp"
#include "game/enemies/enemies.hpp"
#include "game/pickups/pickup_tiers.hpp"
#include "game/player/player.hpp"

namespace flarnwick {

ENGINE_REGISTER(Dropping_Bomb_par);
ENGINE_REGISTER(Dropping_Packet_par);

namespace {
// Awards, poofs and the baby bird appear this far right of and below a falling object.
constexpr double kAwardDx = 32;
constexpr double kAwardDy = 20;
constexpr double kAwardPoints = 100;

// The fall speed, in pixels a frame: one draw from the level channel.
double draw_fall_speed(Globals& g) { return cr_channel_random_range(g.c1, 1, 4); }

// Timer 0 of both falling objects: the swing, then the removal below the lowest y.
void swing_and_bound(GameObject& self, double& left) {
  swing_step(self.image_angle, left);
  if (engine::gt(self.y, kFallingLowestY)) {
    self.remove();
    return;
  }
  self.set_timer(0, 1);
}
}  // namespace

void swing_step(double& angle, double& left) {
  if (engine::eq(left, 1)) {
    angle += 1;
    if (engine::gt(angle, 10)) left = 0;
  } else {
    angle -= 1;
    if (engine::lt(angle, -10)) left = 1;
  }
}

// ---------------------------------------------------------------- bomb

void Dropping_Bomb_par::on_create() {
  Collision_par::on_create();
  set_timer(0, 1);
  image_speed = 0.4;
  vspeed = draw_fall_speed(global());
  left = 0;
}

void Dropping_Bomb_par::on_timer_0() { swing_and_bound(*this, left); }

void Dropping_Bomb_par::declare_collisions(engine::Collisions& c) const {
  c.on<Block_64x64_obj>(&Dropping_Bomb_par::on_land);
  c.on<Player_obj>(&Dropping_Bomb_par::on_touch_bird);
}

void Dropping_Bomb_par::on_land(Block_64x64_obj& block) {
  game().create<Explosion_obj>(x, y);
  fw().play_effect("Explode_snd");
  block.remove();
  remove();
}

// The bird's crash handling ends the run and removes the bomb; that may come before or after this
// handler in the frame, and the explosion sounds once either way.
void Dropping_Bomb_par::on_touch_bird(Player_obj&) { sound_for_bird(); }

void Dropping_Bomb_par::on_destroy() {
  // The run's end removes the bomb from within the bird's crash handling, before this bomb's own
  // touch handler has had its turn: the touch is judged here instead.
  if (global().level_has_started != 0) return;
  Player_obj* bird = game().first<Player_obj>();
  if (bird && bird->sprite_index && sprite_index && bird->bounding_box().meets(bounding_box())) {
    sound_for_bird();
  }
}

void Dropping_Bomb_par::sound_for_bird() {
  if (bird_sound_frame_ == game().frame()) return;
  bird_sound_frame_ = game().frame();
  fw().play_effect("Explode_snd");
}

void Dropping_Bomb_par::on_user_event_0() {
  const double ax = x + kAwardDx, ay = y + kAwardDy;
  game().create<BRL_FX_Pickup_Poof_obj>(ax, ay);
  const double points = points_with_multiplier(fw(), kAwardPoints);
  fw().play_effect("Explode_snd");
  show_points(fw(), ax, ay, points);
  global().player_score += points;
  remove();
}

void Dropping_Bomb_par::dump_fields(engine::StateWriter& out) const {
  Collision_par::dump_fields(out);
  out.field("left", left);
}

// ---------------------------------------------------------------- packet

void Dropping_Packet_par::on_create() {
  Collectables_par::on_create();
  set_timer(0, 1);
  image_speed = 0;
  vspeed = draw_fall_speed(global());
  left = 0;
}

void Dropping_Packet_par::on_timer_0() { swing_and_bound(*this, left); }

void Dropping_Packet_par::declare_collisions(engine::Collisions& c) const {
  c.on<Block_64x64_obj>(&Dropping_Packet_par::on_land);
}

void Dropping_Packet_par::on_land(Block_64x64_obj&) {
  game().create<Explosion_obj>(x, y);
  remove();
}

void Dropping_Packet_par::on_user_event_0() {
  const double ax = x + kAwardDx, ay = y + kAwardDy;
  game().create<BRL_FX_Pickup_Poof_obj>(ax, ay);
  const double points = points_with_multiplier(fw(), kAwardPoints);
  game().create<Baby_Bird_obj>(ax, ay);
  show_points(fw(), ax, ay, points);
  global().player_score += points;
  fw().play_effect("Pickup_snd");
  remove();
}

void Dropping_Packet_par::dump_fields(engine::StateWriter& out) const {
  Collectables_par::dump_fields(out);
  out.field("left", left);
}

}  // namespace flarnwick
