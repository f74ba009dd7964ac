#include "game/generator/world_generator.hpp"

#include "engine/math.hpp"
#include "game/channel.hpp"
#include "game/controller/controller.hpp"
#include "game/enemies/enemies.hpp"
#include "game/falling/falling.hpp"
#include "game/pickups/bonus.hpp"
#include "game/pickups/coins_diamonds.hpp"
#include "game/world/world_objects.hpp"

namespace flarnwick {

namespace {

// The ground line of the free-edge test and of the columns' bases.
constexpr double kGroundY = 800;
// Columns of levels 9 and 10 stand lower.
constexpr double kLowGroundY = 940;
constexpr double kBlockStep = 96;
// Spawn heights are counted in steps of 64 pixels above the column's top.
constexpr double kSpawnStep = 64;
constexpr double kSpawnTopReach = 768;
// The diamond stack of the last three columns of every cycle of 19.
constexpr double kStackBottomY = 360;
constexpr double kStackStep = 88;
constexpr double kCycleLength = 20;

const engine::ClassInfo* cls(const engine::ClassInfo& info) { return &info; }

// The fourth hazard kind among the enemies: the standing hazard, which nothing else sends.
const engine::ClassInfo& fourth_hazard_kind() { return Kill_Player_obj::static_class(); }

// The enemy kind of a level. Levels 3 and 4 choose with the engine's own generator; 2, 5, 6, 8 and
// 10 draw from the level channel.
const engine::ClassInfo& enemy_kind(Flarnwick& fw, int level) {
  Channel& c1 = fw.global.c1;
  const engine::ClassInfo* e1 = cls(Enemy_1_obj::static_class());
  const engine::ClassInfo* e2 = cls(Enemy_2_obj::static_class());
  const engine::ClassInfo* e3 = cls(Enemy_3_obj::static_class());
  const engine::ClassInfo* fourth = cls(fourth_hazard_kind());
  switch (level) {
    case 1:
      return *e1;
    case 2:
      return *cr_channel_choose_from_2(c1, e1, e2);
    case 3:
      return *fw.random().choose({fourth, e1});
    case 4:
      return *fw.random().choose({fourth, e1, e2});
    case 5:
      return *cr_channel_choose_from_2(c1, e2, e3);
    case 6:
      return *cr_channel_choose_from_2(c1, e3, fourth);
    case 7:
      return Missile_obj::static_class();
    case 8:
      return *cr_channel_choose_from_2(c1, e2, e3);
    case 9:
      return *e3;
    default:
      return *cr_channel_choose_from_4(c1, fourth, e1, e2, e3);
  }
}

// The seven spawn tests of a random column, each draw in the order of its test.
void spawn_with_column(Flarnwick& fw, double xx, double yy, double c_height) {
  Globals& g = fw.global;
  Channel& c1 = g.c1;
  const int level = static_cast<int>(g.level_on);
  const int n = static_cast<int>(cr_channel_irandom_range(c1, 1, 100));
  const SpawnRoll roll = spawn_roll(n, level);

  if (roll.enemy) {
    // The height first, then the kind.
    const double k = cr_channel_irandom_range(c1, 1, 7);
    const engine::ClassInfo& kind = enemy_kind(fw, level);
    fw.create(kind, xx, yy - kSpawnStep * (c_height + k));
  }
  if (roll.diamond) {
    const double k = cr_channel_irandom_range(c1, 1, 6);
    fw.create<Collectable_Diamond_obj>(xx, yy - kSpawnStep * (c_height + k));
  }
  if (roll.cloud) {
    const double h = cr_channel_random_range(c1, kSpawnStep, kSpawnTopReach);
    fw.create<Bg_Cloud_obj>(xx, yy - h);
  }
  if (roll.coin) {
    const double k = cr_channel_irandom_range(c1, 1, 6);
    const double h = cr_channel_random_range(c1, kSpawnStep * (c_height + k), kSpawnTopReach);
    fw.create<Coin_obj>(xx, yy - h);
  }
  if (roll.falling_object) {
    const engine::ClassInfo* kind = cr_channel_choose_from_2(
        c1, cls(Dropping_Packet_par::static_class()), cls(Dropping_Bomb_par::static_class()));
    fw.create(*kind, xx, fw.view().y - 32);
  }
  if (roll.rapid_fire) {
    const double k = cr_channel_irandom_range(c1, 1, 6);
    const double h = cr_channel_random_range(c1, kSpawnStep * (c_height + k), kSpawnTopReach);
    fw.create<Pickup_Rapid_Fire_obj>(xx, yy - h);
  }
  if (roll.bonus) {
    const double h = cr_channel_random_range(c1, kSpawnStep * c_height, kSpawnTopReach);
    fw.create<Bonus_obj>(xx, yy - h);
  }
}

}  // namespace

SpawnRoll spawn_roll(int n, int level) {
  const int L = level;
  SpawnRoll roll;
  roll.enemy = n < 10 + 2 * L;
  roll.diamond = n < 40 + 2 * L;
  roll.cloud = 20 < n && n < 50;
  roll.coin = 40 < n && n < 45 + 2 * L;
  roll.falling_object = 80 - L < n && n < 85;
  roll.rapid_fire = 91 < n && n < 95;
  roll.bonus = 96 < n && n < 100;
  return roll;
}

void generate_world(Controller_obj& controller) {
  generate_world(controller.fw(), controller.top, controller.i);
}

void generate_world(Flarnwick& fw, engine::InstanceId& top, double& i) {
  Globals& g = fw.global;
  Channel& c1 = g.c1;
  const engine::View view = fw.view();

  // The free-edge test: only blocks hold a column back.
  const double xx = view.x + view.w + 64;
  double yy = kGroundY;
  const engine::Box strip{xx - 48, yy - 48, xx + 48, yy + 96};
  if (fw.any_meets(Block_64x64_obj::static_class(), strip)) return;
  fw.log("Generating blocks, pickups and enemies : seed = " +
         engine::number_text(static_cast<double>(fw.random().seed())));

  // The column: base, body and top block.
  yy = kGroundY - cr_channel_irandom_range(c1, 0, 64);
  if (engine::gt(g.level_on, 8)) yy = kLowGroundY - cr_channel_irandom_range(c1, 0, 64);
  fw.create<Block_64x64_obj>(xx, yy);
  double c_height = 1;
  while (
      engine::lt(c_height, engine::round_nearest(cr_channel_random_range(c1, 0, g.level_on - 1)))) {
    fw.create<Block_64x64_obj>(xx, yy - kBlockStep * c_height);
    c_height += 1;
  }
  engine::Instance* top_block = fw.create<Block_64x64_obj>(xx, yy - kBlockStep * c_height);
  top = top_block->id();
  top_block->image_index = 1;

  // The cycle: 16 columns with random spawns, then 3 with the diamond stack.
  g.generate_random_counter -= 1;
  if (engine::gt(g.generate_random_counter, 3)) {
    spawn_with_column(fw, xx, yy, c_height);
    return;
  }
  for (i = 0; i < 3; i += 1) fw.create<Collectable_Diamond_obj>(xx, kStackBottomY - kStackStep * i);
  if (engine::eq(g.generate_random_counter, 1)) g.generate_random_counter = kCycleLength;
}

}  // namespace flarnwick
