/*
 * Holds the world generator to its rules by building columns in a test game and comparing them
 * with a second model written out here. The model has its own channel, seeded like the game's, and
 * must make the same draws in the same order; comparing the channel values after a column reveals
 * an extra or missing draw even when the objects agree. Tests prepare a run with start_run, then
 * clear the world and call Generator::column in turn, since a block left in the spawn strip stops
 * the next column.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "game/channel.hpp"
#include "game/effects/effects.hpp"
#include "game/enemies/enemies.hpp"
#include "game/falling/falling.hpp"
#include "game/generator/world_generator.hpp"
#include "game/pickups/bonus.hpp"
#include "game/pickups/coins_diamonds.hpp"
#include "game/world/world_objects.hpp"
#include "support/game_fixture.hpp"

namespace {

using namespace flarnwick;
using testing_support::TestGame;

// The test room's view is 1024 wide at x 0: columns stand 64 pixels beyond its right edge.
constexpr double kColumnX = 1088;
constexpr double kStaticSeed = 551133;

// Empties the world, so that the next call builds a column of its own.
void clear_world(TestGame& game) {
  game->remove_all<Moving_par>();
  game->remove_all<FX_par>();
}

// Keeps generate_world's arguments alive from one column to the next. After a call, top holds the
// id of the column's highest block, which a test can look up in the game.
struct Generator {
  engine::InstanceId top = 0;
  double i = 0;
  void column(TestGame& game) { generate_world(*game, top, i); }
};

void start_run(TestGame& game, double level) {
  cr_channel_set_seed(game.global().c1, kStaticSeed);
  game.global().level_on = level;
  // The counter drops by one per column before it is tested, so from 20 it reads 3 at the
  // seventeenth column, where the diamond stacks begin.
  game.global().generate_random_counter = 20;
  game.global().multiplier = 1;
}

std::vector<engine::Instance*> blocks(TestGame& game) {
  return game->all(Block_64x64_obj::static_class());
}

// Everything of the world but the blocks, in creation order.
std::vector<engine::Instance*> spawns(TestGame& game) {
  std::vector<engine::Instance*> out;
  for (engine::Instance* i : game->all(Moving_par::static_class())) {
    if (!i->is_a<Block_64x64_obj>()) out.push_back(i);
  }
  return out;
}

// ---------------------------------------------------------------- the roll table

struct RollCase {
  int n;
  int level;
  SpawnRoll expected;
};

bool same(const SpawnRoll& a, const SpawnRoll& b) {
  return a.enemy == b.enemy && a.diamond == b.diamond && a.cloud == b.cloud && a.coin == b.coin &&
         a.falling_object == b.falling_object && a.rapid_fire == b.rapid_fire && a.bonus == b.bonus;
}

TEST(SpawnRoll, RollsBetweenTheBandsSpawnNothingAtAnyLevel) {
  for (int level = 1; level <= 10; ++level) {
    // The list takes in the open ends of the bands as well as the gaps: 85 closes the falling
    // band, 91 and 95 bound rapid fire, 96 and 100 bound the bonus.
    for (int n : {85, 86, 87, 88, 89, 90, 91, 95, 96, 100}) {
      EXPECT_TRUE(same(spawn_roll(n, level), SpawnRoll{})) << "roll " << n << " level " << level;
    }
  }
}

TEST(SpawnRoll, ALowRollGivesAnEnemyAndADiamondAtEveryLevel) {
  // A roll of 5 is under both 10 + 2 * L and 40 + 2 * L from level 1 on, and too low for the bands
  // that start above 20.
  SpawnRoll enemy_and_diamond;
  enemy_and_diamond.enemy = enemy_and_diamond.diamond = true;
  for (int level = 1; level <= 10; ++level) {
    EXPECT_TRUE(same(spawn_roll(5, level), enemy_and_diamond)) << "level " << level;
  }
}

TEST(SpawnRoll, EachBandDependsOnTheLevelAsTheTableSays) {
  // The flags fill SpawnRoll by position, so a change in the order of its fields would silently
  // change what the rows below mean.
  auto roll = [](bool enemy, bool diamond, bool cloud, bool coin, bool falling, bool rapid,
                 bool bonus) {
    return SpawnRoll{enemy, diamond, cloud, coin, falling, rapid, bonus};
  };
  // Several rows sit on an edge. At level 1 enemies need a roll under 12, so 11 brings one and 12
  // does not; at level 10 a roll of 50 is past the cloud band but inside the coin band, which ends
  // below 65.
  const RollCase cases[] = {
      {80, 1, roll(0, 0, 0, 0, 1, 0, 0)},  // the falling band starts at 81 - L
      {79, 1, roll(0, 0, 0, 0, 0, 0, 0)}, {71, 10, roll(0, 0, 0, 0, 1, 0, 0)},
      {45, 1, roll(0, 0, 1, 1, 0, 0, 0)},  // cloud and coin, no diamond
      {45, 3, roll(0, 1, 1, 1, 0, 0, 0)},  // now the diamond band reaches 45
      {11, 1, roll(1, 1, 0, 0, 0, 0, 0)}, {12, 1, roll(0, 1, 0, 0, 0, 0, 0)},
      {21, 1, roll(0, 1, 1, 0, 0, 0, 0)}, {50, 10, roll(0, 1, 0, 1, 0, 0, 0)},
      {93, 4, roll(0, 0, 0, 0, 0, 1, 0)}, {98, 7, roll(0, 0, 0, 0, 0, 0, 1)},
  };
  for (const RollCase& c : cases) {
    EXPECT_TRUE(same(spawn_roll(c.n, c.level), c.expected))
        << "roll " << c.n << " level " << c.level;
  }
}

// ---------------------------------------------------------------- the channel-order contract

// One object the rules say a column makes, with what the rules say about it.
struct Expected {
  std::string cls;
  double y;
  std::string sprite;  // the sprite it ends its creation with
  enum Kind { pickup, hazard, scenery } kind;
  int type = 0;            // coin or diamond tier
  // A negative value marks an object with no falling speed to compare; the column test then skips
  // the vspeed check.
  double fall_speed = -1;  // falling objects
};

// The limits are exclusive: a draw of exactly 99 is still tier 3, and exactly 90 is tier 1.
int diamond_tier(double r) { return r > 99 ? 4 : r > 95 ? 3 : r > 90 ? 2 : 1; }
int coin_tier(double r) { return r > 80 ? 2 : 1; }

// A level-1 column from the channel's own routines and the world's rules, with its own copy of
// the channel and of the cycle counter.
struct ExpectedColumn {
  double base = 0;
  // In creation order and before the birth rule, so it may list pickups that survivors() later
  // takes out.
  std::vector<Expected> made;
};

// Both arguments are references because a run of columns uses up one continuous sequence and one
// counter. The order of the draws is the contract: swapping two of them, or making one only when
// its result is needed, shifts the values of those after it.
ExpectedColumn expect_level_1_column(Channel& ch, double& counter) {
  ExpectedColumn col;
  col.base = 800 - cr_channel_irandom_range(ch, 0, 64);
  // At level 1 the one height test draws from 0 to 0 and ends the loop at once.
  cr_channel_random_range(ch, 0, 0);
  const double top = col.base - 96;
  col.made.push_back({"Block_64x64_obj", col.base, "Block_1_96x96_spr", Expected::hazard});
  col.made.push_back({"Block_64x64_obj", top, "Block_1_96x96_spr", Expected::hazard});
  const double c_height = 1;
  counter -= 1;
  // Counter values 3, 2 and 1 give three stack columns in a row. The last one sets it back to 20,
  // so the pattern repeats after 19 columns and not 20.
  if (counter <= 3) {
    for (int k = 0; k < 3; ++k) {
      int tier = diamond_tier(cr_channel_random_range(ch, 1, 100));
      col.made.push_back({"Collectable_Diamond_obj", 360.0 - 88 * k, "BRL_PL_Diamond_spr",
                          Expected::pickup, tier});
    }
    if (counter == 1) counter = 20;
    // A stack column ends before the spawn roll, so not even the roll's own draw is made.
    return col;
  }
  const double n = cr_channel_irandom_range(ch, 1, 100);
  const double L = 1;
  if (n < 10 + 2 * L) {
    // With a base at 800, k = 1 puts the enemy at 800 - 64 * 2 = 672 and k = 7 at 800 - 64 * 8 =
    // 288.
    double k = cr_channel_irandom_range(ch, 1, 7);
    col.made.push_back(
        {"Enemy_1_obj", col.base - 64 * (c_height + k), "Enemy1_spr", Expected::hazard});
  }
  // The bands overlap and are tested one after the other, not as alternatives: a roll of 5 makes
  // an enemy and then a diamond, each with draws of its own.
  if (n < 40 + 2 * L) {
    double k = cr_channel_irandom_range(ch, 1, 6);
    int tier = diamond_tier(cr_channel_random_range(ch, 1, 100));
    col.made.push_back({"Collectable_Diamond_obj", col.base - 64 * (c_height + k),
                        "BRL_PL_Diamond_spr", Expected::pickup, tier});
  }
  if (20 < n && n < 50) {
    double h = cr_channel_random_range(ch, 64, 768);
    col.made.push_back({"Bg_Cloud_obj", col.base - h, "Cloud_spr", Expected::scenery});
  }
  if (40 < n && n < 45 + 2 * L) {
    double k = cr_channel_irandom_range(ch, 1, 6);
    // The k just drawn sets the lowest height allowed, so the two draws cannot be swapped. For k =
    // 6 the coin lies 448 to 768 above the base.
    double h = cr_channel_random_range(ch, 64 * (c_height + k), 768);
    int tier = coin_tier(cr_channel_random_range(ch, 1, 100));
    col.made.push_back({"Coin_obj", col.base - h, tier == 2 ? "Coin_Gold_spr" : "Coin_Silver_spr",
                        Expected::pickup, tier});
  }
  if (80 - L < n && n < 85) {
    // The kind is drawn before the speed, and both kinds take a speed, so the number of draws does
    // not depend on the choice.
    int kind = cr_channel_choose_from_2(ch, 1, 2);
    double speed = cr_channel_random_range(ch, 1, 4);
    Expected e = kind == 1
                     ? Expected{"Dropping_Packet_par", -32, "Dropping_Packet_spr", Expected::pickup}
                     : Expected{"Dropping_Bomb_par", -32, "Bomb_spr", Expected::hazard};
    e.fall_speed = speed;
    col.made.push_back(e);
  }
  if (91 < n && n < 95) {
    double k = cr_channel_irandom_range(ch, 1, 6);
    double h = cr_channel_random_range(ch, 64 * (c_height + k), 768);
    col.made.push_back(
        {"Pickup_Rapid_Fire_obj", col.base - h, "Pickup_Rapid_Fire_spr", Expected::pickup});
  }
  if (96 < n && n < 100) {
    double h = cr_channel_random_range(ch, 64 * c_height, 768);
    col.made.push_back({"Bonus_obj", col.base - h, "Bonus_96x96_spr", Expected::pickup});
  }
  return col;
}

// Moves a sprite's collision box into the room by way of its origin. With an origin of 16 and a
// box from 0 to 32, an object at x 500 spans 484 to 516.
engine::Box box_of(TestGame& game, const std::string& sprite, double x, double y) {
  const engine::Sprite* s = game->sprite(sprite);
  return {x - s->origin_x + s->box.left, y - s->origin_y + s->box.top,
          x - s->origin_x + s->box.right, y - s->origin_y + s->box.bottom};
}

// The birth rule of pickups: one whose square (half its class sprite's width) meets a pickup or a
// hazard made before it in the column is gone at once.
std::vector<Expected> survivors(TestGame& game, const std::vector<Expected>& made) {
  // The square is measured with the class's own sprite, not the one the object ends up with, so a
  // gold coin is tested with the silver coin's width. A pickup class missing from this map makes
  // at() throw.
  static const std::map<std::string, std::string> class_sprite{
      {"Coin_obj", "Coin_Silver_spr"},
      {"Collectable_Diamond_obj", "BRL_PL_Diamond_spr"},
      {"Dropping_Packet_par", "Dropping_Packet_spr"},
      {"Pickup_Rapid_Fire_obj", "Pickup_Rapid_Fire_spr"},
      {"Bonus_obj", "Bonus_96x96_spr"},
  };
  std::vector<Expected> out;
  for (const Expected& e : made) {
    if (e.kind == Expected::pickup) {
      double h = game->sprite(class_sprite.at(e.cls))->width / 2.0;
      engine::Box square{kColumnX - h, e.y - h, kColumnX + h, e.y + h};
      // Looks through out and not made, because a pickup that was itself removed no longer crowds
      // the ones after it. Clouds are passed over, while blocks, enemies and bombs count.
      bool crowded = std::any_of(out.begin(), out.end(), [&](const Expected& o) {
        return o.kind != Expected::scenery && box_of(game, o.sprite, kColumnX, o.y).meets(square);
      });
      if (crowded) continue;
    }
    out.push_back(e);
  }
  return out;
}

TEST(WorldGenerator, WithTheStaticSeedTheColumnsFollowTheChannelDrawForDraw) {
  TestGame game;
  start_run(game, 1);
  Channel expected_channel = cr_channel_create(kStaticSeed);
  double expected_counter = 20;
  Generator generator;
  std::set<std::string> kinds_seen;

  // Forty columns cover two full cycles of 19 and the start of a third, so both stack columns and
  // rolled columns are compared.
  for (int column = 1; column <= 40; ++column) {
    SCOPED_TRACE("column " + std::to_string(column));
    clear_world(game);
    generator.column(game);
    ExpectedColumn expected = expect_level_1_column(expected_channel, expected_counter);

    // Exactly the draws of the rules were made, no more and no fewer.
    ASSERT_EQ(game.global().c1.value, expected_channel.value);
    EXPECT_EQ(game.global().generate_random_counter, expected_counter);

    std::vector<Expected> alive = survivors(game, expected.made);
    // The model lists its two blocks before the rest, so the game's blocks go first here too; the
    // two lists are then compared position by position.
    std::vector<engine::Instance*> actual = blocks(game);
    for (engine::Instance* s : spawns(game)) actual.push_back(s);
    // This must stop the test on a mismatch, since the loop below indexes both lists with the same
    // k.
    ASSERT_EQ(actual.size(), alive.size());
    for (std::size_t k = 0; k < alive.size(); ++k) {
      const Expected& e = alive[k];
      engine::Instance* a = actual[k];
      SCOPED_TRACE(e.cls);
      EXPECT_TRUE(a->is_a(*engine::ClassRegistry::get().find(e.cls)));
      // No frame runs between building and checking, so the objects still stand where they were
      // created.
      EXPECT_EQ(a->x, kColumnX);
      EXPECT_DOUBLE_EQ(a->y, e.y);
      ASSERT_NE(a->sprite_index, nullptr);
      EXPECT_EQ(a->sprite_index->name, e.sprite);
      if (auto* coin = dynamic_cast<Coin_par*>(a)) {
        EXPECT_EQ(coin->type, e.type);
      }
      if (auto* diamond = dynamic_cast<Collectable_Diamond_par*>(a)) {
        EXPECT_EQ(diamond->type, e.type);
      }
      if (e.fall_speed >= 0) {
        EXPECT_EQ(a->vspeed, e.fall_speed);
      }
      kinds_seen.insert(e.cls);
    }
    // The column's top block shows frame 1 and is the one the generator hands back.
    engine::Instance* top = game->find(generator.top);
    ASSERT_NE(top, nullptr);
    EXPECT_DOUBLE_EQ(top->y, expected.base - 96);
    EXPECT_EQ(top->image_index, 1);
  }
  // The seed's first forty columns show a good part of what a column can bring.
  EXPECT_TRUE(kinds_seen.count("Collectable_Diamond_obj"));
  EXPECT_TRUE(kinds_seen.count("Bg_Cloud_obj"));
}

TEST(WorldGenerator, EachColumnWritesTheDebugLineWithTheEngineSeed) {
  TestGame game;
  start_run(game, 1);
  Generator generator;
  generator.column(game);
  // The number in the line comes from the engine's own random source, not from the channel that
  // start_run seeds.
  const std::string line = "Generating blocks, pickups and enemies : seed = " +
                           engine::number_text(static_cast<double>(game->random().seed()));
  EXPECT_EQ(std::count(game.log.begin(), game.log.end(), line), 1);
}

TEST(WorldGenerator, ABlockInTheStripHoldsTheNextColumnBackAndDrawsNothing) {
  TestGame game;
  start_run(game, 1);
  Generator generator;
  generator.column(game);
  // A copy, not a reference, so it keeps the value from before the second call.
  const Channel before = game.global().c1;
  const std::size_t made = game->instance_count();
  generator.column(game);
  EXPECT_EQ(game.global().c1.value, before.value);
  EXPECT_EQ(game->instance_count(), made);

  // Pickups and clouds in the strip do not hold it back; only blocks do.
  game->remove_all<Block_64x64_obj>();
  // A cloud stands right in the strip, and the first column's other objects are left in place as
  // well, yet two new blocks must appear.
  game->create<Bg_Cloud_obj>(kColumnX, 800);
  generator.column(game);
  EXPECT_EQ(blocks(game).size(), 2u);
}

TEST(WorldGenerator, TheFreeEdgeTestCountsABlockStillInTheStrip) {
  TestGame game;
  start_run(game, 1);
  Generator generator;
  // A block whose box ends just left of the strip does not hold the column back; one that still
  // reaches into it does.
  game->create<Block_64x64_obj>(kColumnX - 96, 800);
  generator.column(game);
  // Three blocks are the one placed at 992 plus a level 1 column of two. One pixel further right,
  // at 993, the placed block holds the column back and stays alone.
  EXPECT_EQ(blocks(game).size(), 3u);
  clear_world(game);
  game->create<Block_64x64_obj>(kColumnX - 95, 800);
  generator.column(game);
  EXPECT_EQ(blocks(game).size(), 1u);
}

// ---------------------------------------------------------------- columns per level

struct LevelCase {
  // The block counts include the base block, so they are one more than the column's height.
  int level;
  int fewest_blocks;
  int most_blocks;
  double lowest_base, highest_base;  // the base block's y
};

// Forces every column to be a stack column, whose draws the rules fix apart from the spawn roll:
// the base offsets, one height draw per test, and the stack's three tier draws.
TEST(WorldGenerator, ColumnHeightsAndBasesFollowTheLevel) {
  const LevelCase cases[] = {
      {1, 2, 2, 736, 800}, {2, 2, 2, 736, 800},   {3, 2, 3, 736, 800}, {4, 2, 4, 736, 800},
      {5, 2, 5, 736, 800}, {6, 2, 6, 736, 800},   {7, 2, 7, 736, 800}, {8, 2, 8, 736, 800},
      {9, 2, 9, 876, 940}, {10, 2, 10, 876, 940},
  };
  for (const LevelCase& c : cases) {
    SCOPED_TRACE("level " + std::to_string(c.level));
    TestGame game;
    start_run(game, c.level);
    Channel expected = cr_channel_create(kStaticSeed);
    Generator generator;
    int fewest = 100, most = 0;
    for (int column = 0; column < 150; ++column) {
      clear_world(game);
      // The generator lowers this to 2, which selects a stack column and also stays clear of the
      // reset at 1.
      game.global().generate_random_counter = 3;
      generator.column(game);

      double base = 800 - cr_channel_irandom_range(expected, 0, 64);
      // Above level 8 the first offset is thrown away and a second one drawn. Both draws have to
      // be repeated here or the channels drift apart.
      if (c.level > 8) base = 940 - cr_channel_irandom_range(expected, 0, 64);
      int c_height = 1;
      // The condition takes a new draw on every test, including the one that ends the loop. At
      // level 5 the rounded draw is at most 4, so the height stops at 4 and the column has at most
      // 5 blocks.
      while (c_height < engine::round_nearest(cr_channel_random_range(expected, 0, c.level - 1))) {
        ++c_height;
      }
      // The tiers do not matter here; the draws only keep the model's channel in step with the
      // game's.
      for (int k = 0; k < 3; ++k) cr_channel_random_range(expected, 1, 100);
      ASSERT_EQ(game.global().c1.value, expected.value) << "column " << column;

      std::vector<engine::Instance*> column_blocks = blocks(game);
      ASSERT_EQ(static_cast<int>(column_blocks.size()), c_height + 1);
      double lowest = 0;
      for (std::size_t k = 0; k < column_blocks.size(); ++k) {
        EXPECT_DOUBLE_EQ(column_blocks[k]->y, base - 96.0 * static_cast<double>(k));
        EXPECT_EQ(column_blocks[k]->image_index, k + 1 == column_blocks.size() ? 1 : 0);
        // Since y grows downwards, the lowest block is the one with the greatest y.
        lowest = std::max(lowest, column_blocks[k]->y);
      }
      EXPECT_GE(lowest, c.lowest_base);
      EXPECT_LE(lowest, c.highest_base);
      fewest = std::min(fewest, c_height + 1);
      most = std::max(most, c_height + 1);
    }
    // The smallest column must turn up, but the tallest is only a limit: 150 columns need not
    // reach it.
    EXPECT_EQ(fewest, c.fewest_blocks);
    EXPECT_LE(most, c.most_blocks);
    // Levels 1 and 2 cannot exceed two blocks, because their rounded height draw is at most 1.
    if (c.level >= 3) {
      EXPECT_GT(most, 2);
    }
  }
}

// ---------------------------------------------------------------- the 19-column cycle

bool carries_the_stack(TestGame& game) {
  std::vector<double> ys;
  for (engine::Instance* s : spawns(game)) {
    if (s->is_a<Collectable_Diamond_obj>()) ys.push_back(s->y);
  }
  // Compares the whole list in creation order, bottom diamond first, so a lone diamond from a
  // spawn roll does not pass for a stack.
  return ys == std::vector<double>{360, 272, 184};
}

TEST(WorldGenerator, TheLastThreeOfEveryNineteenColumnsCarryTheDiamondStack) {
  TestGame game;
  start_run(game, 1);
  Generator generator;
  for (int column = 1; column <= 40; ++column) {
    clear_world(game);
    const Channel before = game.global().c1;
    generator.column(game);
    // The counter falls from 20 to 3 at column 17 and is set back at column 19, which moves the
    // second stack group by 19, to columns 36 to 38.
    const bool stack_column = (column >= 17 && column <= 19) || (column >= 36 && column <= 38);
    EXPECT_EQ(carries_the_stack(game), stack_column) << "column " << column;
    if (stack_column) {
      // No spawn roll: only the stack's diamonds come with the blocks.
      EXPECT_EQ(spawns(game).size(), 3u) << "column " << column;
      // Base, one height draw and three tier draws.
      Channel expected = before;
      // The range differs from the generator's, but the channel's value depends only on the number
      // of draws, so five of any range will do.
      for (int k = 0; k < 5; ++k) cr_channel_random(expected, 1);
      EXPECT_EQ(game.global().c1.value, expected.value) << "column " << column;
    }
    if (column == 19 || column == 38) {
      EXPECT_EQ(game.global().generate_random_counter, 20);
    }
  }
}

// ---------------------------------------------------------------- enemy kinds

struct KindCase {
  int level;
  // The full set: the test fails on a kind that should not appear and also on one that is missing,
  // so the run must be long enough to show the rare ones.
  std::set<std::string> kinds;
};

TEST(WorldGenerator, EnemyKindsFollowTheLevel) {
  const KindCase cases[] = {
      {1, {"Enemy_1_obj"}},
      {2, {"Enemy_1_obj", "Enemy_2_obj"}},
      {3, {"Kill_Player_obj", "Enemy_1_obj"}},
      {4, {"Kill_Player_obj", "Enemy_1_obj", "Enemy_2_obj"}},
      {5, {"Enemy_2_obj", "Enemy_3_obj"}},
      {6, {"Enemy_3_obj", "Kill_Player_obj"}},
      {7, {"Missile_obj"}},
      {8, {"Enemy_2_obj", "Enemy_3_obj"}},
      {9, {"Enemy_3_obj"}},
      {10, {"Kill_Player_obj", "Enemy_1_obj", "Enemy_2_obj", "Enemy_3_obj"}},
  };
  for (const KindCase& c : cases) {
    SCOPED_TRACE("level " + std::to_string(c.level));
    TestGame game;
    start_run(game, c.level);
    Generator generator;
    std::set<std::string> seen;
    for (int column = 0; column < 400; ++column) {
      clear_world(game);
      generator.column(game);
      for (engine::Instance* s : spawns(game)) {
        // Bombs are left out because they come from the falling band and not from the level's
        // choice of enemy.
        if (s->is_a<Collision_par>() && !s->is_a<Dropping_Bomb_par>()) seen.insert(s->class_name());
      }
    }
    EXPECT_EQ(seen, c.kinds);
  }
}

TEST(WorldGenerator, TheChannelChoicesWriteTheirDebugLines) {
  TestGame game;
  start_run(game, 2);
  std::vector<std::string> choices;
  // Listens to the channel's own log, which is separate from the lines the game collects.
  game.global().c1.log = [&](const std::string& line) { choices.push_back(line); };
  Generator generator;
  for (int column = 0; column < 100; ++column) {
    clear_world(game);
    generator.column(game);
  }
  // Without this the loop below would pass on an empty list.
  ASSERT_FALSE(choices.empty());
  for (const std::string& line : choices) {
    EXPECT_TRUE(line == "CR has chosen : 1" || line == "CR has chosen : 2") << line;
  }
}

}  // namespace
