/*
 * Gives each hazard its speed, points and animation rate, and steers the two kinds that home on
 * the bird. The create and step handlers run the parent's version first, so the values and motion
 * set here have the last word.
 */
#include "game/enemies/enemies.hpp"

#include "game/player/player.hpp"
#include "game/texts/texts.hpp"

namespace flarnwick {

ENGINE_REGISTER(Enemy_1_obj);
ENGINE_REGISTER(Enemy_2_obj);
ENGINE_REGISTER(Enemy_3_obj);
ENGINE_REGISTER(Missile_obj);
ENGINE_REGISTER(Kill_Player_obj);
ENGINE_REGISTER(Kill_player_moving_obj);
ENGINE_REGISTER(Baby_Bird_obj);

namespace {
// What every hazard kind sets after its parent's create.
void set_hazard(Collision_par& hazard, double myspeed, int myscore, double animation_speed) {
  hazard.myspeed = myspeed;
  hazard.myscore = myscore;
  hazard.image_speed = animation_speed;
}

// The point the homing hazards aim at: 80 pixels above the bird.
constexpr double kAimAboveBird = 80;
}  // namespace

void Enemy_1_obj::on_create() {
  Collision_par::on_create();
  set_hazard(*this, -1, 100, 0.6);
}

void Enemy_2_obj::on_create() {
  Collision_par::on_create();
  set_hazard(*this, -3, 150, 0.6);
}

void Enemy_3_obj::on_create() {
  Collision_par::on_create();
  set_hazard(*this, -3, 200, 0.6);
}

void Enemy_3_obj::on_step() {
  Collision_par::on_step();
  // The parent's step may have removed this object, and a removed one must not steer on.
  if (!alive()) return;
  Player_obj* bird = game().first<Player_obj>();
  // With the bird at x 200 it homes while its own x is above 136.
  if (bird && engine::gt(x, bird->x - 64)) move_towards_point(bird->x, bird->y - kAimAboveBird, 7);
}

void Missile_obj::on_create() {
  Collision_par::on_create();
  set_hazard(*this, -8, 100, 0.6);
}

void Kill_Player_obj::on_create() {
  Collision_par::on_create();
  set_hazard(*this, 0, 100, 0.2);
}

// Speed 2 gives 0.5. The test also keeps a speed of 0 from being divided by.
double chaser_scale(double bgspeed) { return engine::gt(bgspeed, 1) ? 1 / bgspeed : 1; }

void Kill_player_moving_obj::on_create() {
  Collision_par::on_create();
  // Speed and points are left as the parent's create set them, unlike the kinds that use
  // set_hazard.
  image_speed = 0.1;
  if (Player_obj* bird = game().first<Player_obj>()) {
    auto* warning = game().create<Text_obj>(bird->x, bird->y + 64);
    warning->mytxt = "Keep moving!";
  }
}

void Kill_player_moving_obj::on_step() {
  Collision_par::on_step();
  if (!alive()) return;
  // Without a bird the world motion from the parent's step stands.
  if (Player_obj* bird = game().first<Player_obj>()) {
    move_towards_point(bird->x, bird->y - kAimAboveBird, 3);
  }
  const double speed = global().bgspeed;
  image_xscale = image_yscale = chaser_scale(speed);
  if (engine::ge(speed, kChaserGivesUpAt)) remove();
}

// Every removal, whatever its cause, leaves an explosion.
void Kill_player_moving_obj::on_destroy() { game().create<Explosion_obj>(x, y); }

void Baby_Bird_obj::on_create() {
  Moving_par::on_create();
  myspeed = -2;
  image_speed = 0.6;
}

void Baby_Bird_obj::on_step() {
  Moving_par::on_step();
  if (!alive()) return;
  // Smaller y is higher up.
  y -= 1;
}

}  // namespace flarnwick
