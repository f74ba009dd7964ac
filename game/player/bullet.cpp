#include "game/player/bullet.hpp"

#include "game/player/player.hpp"

namespace flarnwick {

namespace {
constexpr double kGoneBeyond = 512;
}  // namespace

ENGINE_REGISTER(Bullet_par);
ENGINE_REGISTER(Bullet_obj);

void Bullet_par::on_create() {
  Moving_par::on_create();
  hspeed = kSpeed;
}

void Bullet_par::on_step() {
  hspeed = kSpeed;
  // Everything a bullet can hit enters from the right edge of the view, at most a column beyond it;
  // a bullet well past that meets nothing ever again, so it goes instead of piling up for the run.
  engine::View v = game().view();
  if (x > v.x + v.w + kGoneBeyond) remove();
}

void Bullet_par::declare_collisions(engine::Collisions& c) const {
  c.on<Collision_par>(&Bullet_par::on_hit_hazard);
}

void Bullet_par::on_hit_hazard(Collision_par& hazard) {
  if (hazard.is_a<Player_obj>()) return;  // never the bird that fired it
  game().create<Explosion_obj>(hazard.x, hazard.y);
  hazard.on_user_event_0();
  remove();
}

}  // namespace flarnwick
