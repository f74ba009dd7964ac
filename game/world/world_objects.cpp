/*
 * Gives the world objects their birth state, their motion and their end. The base step turns the
 * shared scroll speed into horizontal motion and removes what has passed the left edge;
 * explosions, sparkles and trail puffs run it first and age only if they are still alive. Hazards
 * and pickups end through user event 0, where a hazard pays into the shared player score. Create
 * handlers call their base version first, because it zeroes fields they may then set.
 */
#include "game/world/world_objects.hpp"

#include <array>

#include "engine/game.hpp"
#include "game/effects/effects.hpp"
#include "game/texts/texts.hpp"

namespace flarnwick {

ENGINE_REGISTER(Moving_par);
ENGINE_REGISTER(Collision_par);
ENGINE_REGISTER(Collectables_par);
ENGINE_REGISTER(Block_64x64_par);
ENGINE_REGISTER(Block_64x64_obj);
ENGINE_REGISTER(Bg_Cloud_Par);
ENGINE_REGISTER(Bg_Cloud_obj);
ENGINE_REGISTER(Explosion_par);
ENGINE_REGISTER(Explosion_obj);
ENGINE_REGISTER(Sparkle_par);
ENGINE_REGISTER(Sparkle_obj);
ENGINE_REGISTER(Trail_par);
ENGINE_REGISTER(Trail_obj);
ENGINE_REGISTER(Player_Dead_obj);

namespace {

// Past this x (room coordinates) a world object has left for good.
constexpr double kLeftEdge = -256;

// The block look of each level, 1 to 10.
constexpr std::array<const char*, 10> kBlockSpriteByLevel{
    "Block_1_96x96_spr",  // level 1
    "Block_2_96x96_spr",  // level 2
    "Block_3_96x96_spr",  // level 3
    "Block_4_96x96_spr",  // level 4
    "Block_5_96x96_spr",  // level 5
    "Block_2_96x96_spr",  // level 6
    "Block_3_96x96_spr",  // level 7
    "Block_4_96x96_spr",  // level 8
    "Block_1_96x96_spr",  // level 9
    "Block_5_96x96_spr",  // level 10
};

}  // namespace

// ---------------------------------------------------------------- the world base class

void Moving_par::on_create() { myspeed = 0; }

void Moving_par::on_step() {
  // Recomputed each step, so a change of scroll speed takes effect at once: myspeed -2 at scroll
  // speed 4 gives -6.
  hspeed = myspeed - global().bgspeed;
  if (engine::lt(x, kLeftEdge)) remove();
}

void Moving_par::dump_fields(engine::StateWriter& out) const { out.field("myspeed", myspeed); }

// ---------------------------------------------------------------- hazards

void Collision_par::on_create() {
  Moving_par::on_create();
  myscore = 0;
}

void Collision_par::on_user_event_0() {
  game().create<BRL_FX_Pickup_Poof_obj>(x, y);
  // The multiplier is rounded up before it is applied: 10 points at 1.5 pay 20. On_Level_End_scr
  // sets it to 0, and then the hazard still poofs and goes, but without score, pop-up or sound.
  double points = myscore * engine::round_up(global().multiplier);
  if (engine::gt(points, 0)) {
    global().player_score += points;
    auto* text = game().create<Text_obj>(x, y);
    text->mytxt = engine::number_text(points);
    fw().play_effect("EnemyDie_snd");
  }
  remove();
}

void Collision_par::dump_fields(engine::StateWriter& out) const {
  Moving_par::dump_fields(out);
  out.field("myscore", myscore);
}

// ---------------------------------------------------------------- pickups

void Collectables_par::on_create() {
  Moving_par::on_create();
  // The square of half the class sprite's width around the position; bounding boxes of the others.
  double h = sprite_width() / 2;
  // Height plays no part: a sprite 64 wide tests 32 to each side, above and below.
  engine::Box square{x - h, y - h, x + h, y + h};
  if (game().any_meets(Collectables_par::static_class(), square, this)) {
    remove();
  } else if (game().any_meets(Collision_par::static_class(), square, this)) {
    remove();
  }
}

void Collectables_par::on_timer_1() { shrink_step(); }

void Collectables_par::shrink_step() {
  image_xscale -= 0.1;
  image_yscale -= 0.1;
  // Taking 0.1 from 1 ten times leaves about 1.4e-16 in doubles, not 0, so a plain <= would need
  // an eleventh step.
  if (engine::le(image_xscale, 0)) {
    on_user_event_0();
  } else {
    // Each step arms the next one; without this the shrink would stop halfway and the activation
    // would never come.
    set_timer(1, 1);
  }
}

// ---------------------------------------------------------------- blocks

const char* block_sprite_for_level(int level) {
  // Clamped so that the index stays inside the table: level 0 reads entry 0, level 12 reads entry
  // 9.
  if (level < 1) level = 1;
  if (level > static_cast<int>(kBlockSpriteByLevel.size())) {
    level = static_cast<int>(kBlockSpriteByLevel.size());
  }
  return kBlockSpriteByLevel[static_cast<std::size_t>(level - 1)];
}

void Block_64x64_par::on_create() {
  Collision_par::on_create();
  image_speed = 0;
  set_sprite(block_sprite_for_level(static_cast<int>(global().level_on)));
}

void Block_64x64_par::on_user_event_0() {
  // The base handler has already called remove() when the sound is played, so nothing after it
  // should count on the block living on.
  Collision_par::on_user_event_0();
  fw().play_effect("Explode_snd");
}

// ---------------------------------------------------------------- clouds

// Draws from the engine's generator (never the level channel), in this order.
void Bg_Cloud_Par::on_create() {
  Moving_par::on_create();
  engine::Random& random = game().random();
  myspeed = random.random_range(1, 4);
  depth = random.random_range(-100, 100);
  image_speed = 0;
  image_index = static_cast<double>(random.irandom(2));
  scale = random.random_range(0.9, 1.2);
  image_xscale = scale;
  // The height hardly varies: a scale of 0.9 to 1.2 gives 1.09 to 1.12.
  image_yscale = 1 + scale / 10;
  image_alpha = random.random_range(0.5, 0.9);
}

void Bg_Cloud_Par::on_step() {
  // A product, not the base class's difference, so clouds stand still when the scroll speed is 0;
  // factor 2.5 at speed 4 gives -10. The base step is not called, hence the edge test is repeated
  // below.
  hspeed = -(global().bgspeed * myspeed);
  if (engine::lt(x, kLeftEdge)) remove();
}

void Bg_Cloud_Par::dump_fields(engine::StateWriter& out) const {
  Moving_par::dump_fields(out);
  out.field("scale", scale);
}

// ---------------------------------------------------------------- explosions

void Explosion_par::on_create() {
  Moving_par::on_create();
  myspeed = 0;
  image_speed = 0.1;
}

void Explosion_par::on_step() {
  Moving_par::on_step();
  // At 0.1 a frame, an animation starting at 0 gets here after about 49 frames.
  if (alive() && engine::ge(image_index, 4.9)) remove();
}

// ---------------------------------------------------------------- sparkles

void Sparkle_par::on_create() {
  Moving_par::on_create();
  fadein = 1;
  counter = 0;
  image_speed = 0.5;
}

void Sparkle_par::on_step() {
  Moving_par::on_step();
  if (!alive()) return;
  // Steps 1 to 25 count up to 25, step 26 switches the phase, step 27 counts down to 24 and step
  // 28 removes the sparkle.
  if (engine::eq(fadein, 1)) {
    if (counter < 25) {
      counter += 1;
    } else {
      fadein = 0;
    }
  } else if (counter >= 25) {
    counter -= 1;
  } else {
    remove();
  }
}

void Sparkle_par::dump_fields(engine::StateWriter& out) const {
  Moving_par::dump_fields(out);
  out.field("fadein", fadein);
  out.field("counter", counter);
}

// ---------------------------------------------------------------- trail puffs

void Trail_par::on_step() {
  Moving_par::on_step();
  if (!alive()) return;
  image_xscale -= 0.01;
  image_yscale -= 0.01;
  image_alpha -= 0.01;
  if (engine::le(image_alpha, 0)) remove();
}

// ---------------------------------------------------------------- the dead bird

void Player_Dead_obj::on_create() {
  // The bird has no lifetime of its own: it stays until it passes the left edge or the next
  // On_Level_Start_scr removes it.
  Moving_par::on_create();
  image_speed = 0.1;
}

}  // namespace flarnwick
