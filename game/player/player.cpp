#include "game/player/player.hpp"

#include "game/player/bullet.hpp"
#include "game/run/run.hpp"
#include "game/world/world_objects.hpp"

namespace flarnwick {

ENGINE_REGISTER(Player_obj);

namespace {
// The chaser belongs to the enemies; it is looked up by name so the bird does without it.
const engine::ClassInfo* chaser_class() {
  return engine::ClassRegistry::get().find("Kill_player_moving_obj");
}
}  // namespace

void Player_obj::on_create() {
  too_slow_timer = 240;
  fire_delay = 120;
  firing_bullet = 0;
  image_count = 0;
  set_timer(kTrailTimer, 1);
  set_timer(kShotTimer, 300);
}

void Player_obj::on_timer_0() {
  if (global().level_has_started != 0 && engine::gt(global().player_speed, 0.1)) {
    game().create<Trail_obj>(x, y - 88);
  }
  set_timer(kTrailTimer, 15);
}

void Player_obj::on_timer_1() {
  const engine::ClassInfo* chaser = chaser_class();
  if (!chaser || game().exists(*chaser)) return;
  game().create(*chaser, game().view().x - 128, y - 80);
}

void Player_obj::on_timer_2() {
  game().create<Bullet_obj>(x + 64, y - 64);
  fw().play_effect("Fire_snd");
  set_sprite("Player_Shooting_spr");
  image_speed = 0;
  set_timer(kShotTimer, static_cast<int>(fire_delay));
  firing_bullet = 1;
  set_timer(kPoseTimer, 1);
}

void Player_obj::on_timer_3() {
  if (image_count < 3) {
    image_index = image_count;
    image_count += 1;
    set_timer(kPoseTimer, 5);
  } else {
    image_count = 0;
    set_sprite("Player_spr");
    firing_bullet = 0;
  }
}

void Player_obj::on_step() {
  if (global().level_has_started == 0) return;

  // Speed watch: a slow bird counts down toward the chaser; a fast one calls it off.
  double speed = global().player_speed;
  if (engine::le(speed, 0.5)) {
    if (!timer_running(kTooSlowTimer)) set_timer(kTooSlowTimer, static_cast<int>(too_slow_timer));
  } else {
    set_timer(kTooSlowTimer, 0);
    if (engine::gt(speed, 3)) {
      if (const engine::ClassInfo* chaser = chaser_class()) game().remove_all(*chaser);
    }
  }

  // Stay inside the view.
  engine::View v = game().view();
  if (x > v.x + v.w) x = v.x + v.w;
  if (x < v.x) x = v.x;
  if (y > v.y + v.h) y = v.y + v.h;
  if (y < v.y + 64) y = v.y + 64;
}

void Player_obj::declare_collisions(engine::Collisions& c) const {
  c.on<Collision_par>(&Player_obj::on_hit_hazard);
  c.on<Collectables_par>(&Player_obj::on_touch_pickup);
}

void Player_obj::on_hit_hazard(Collision_par& hazard) {
  set_timer(kTooSlowTimer, 0);
  hspeed = 0;
  vspeed = 0;
  double hazard_x = hazard.x, hazard_y = hazard.y;
  On_Level_End_scr(fw());  // removes the world, the touched hazard and this bird
  game().create<Explosion_obj>(hazard_x, hazard_y);
  hazard.remove();
  remove();
}

void Player_obj::on_touch_pickup(Collectables_par& pickup) { pickup.set_timer(1, 1); }

void Player_obj::on_destroy() {
  if (global().quit_to_menu != 0) return;  // closed from the main menu: the bird just vanishes
  game().create<Player_Dead_obj>(x, y);
  fw().play_effect("PlayerDie_snd");
}

void Player_obj::dump_fields(engine::StateWriter& out) const {
  out.field("too_slow_timer", too_slow_timer);
  out.field("fire_delay", fire_delay);
  out.field("firing_bullet", firing_bullet);
  out.field("image_count", image_count);
}

}  // namespace flarnwick
