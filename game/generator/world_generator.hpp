// The world generator: whenever the strip just beyond the view's right edge holds no block, it
// builds one column of blocks there and decides what comes with it. Every height and most choices
// are drawn from the level channel `c1`, so with static levels every run flies the same world.
#pragma once

#include "engine/instance.hpp"

namespace flarnwick {

class Flarnwick;
class Controller_obj;

// The level controller's step, item 4: the free-edge test and, when the edge is free, one column
// with its spawns. Uses the controller's working fields `top` and `i`.
void generate_world(Controller_obj& controller);

// The same on the two working fields directly: `top` receives the column's top block, `i` runs
// over the diamond stack.
void generate_world(Flarnwick& game, engine::InstanceId& top, double& i);

// What a column's spawn roll n (1 to 100) sends at level L: seven tests, each by itself.
struct SpawnRoll {
  bool enemy = false;
  bool diamond = false;
  bool cloud = false;
  bool coin = false;
  bool falling_object = false;
  bool rapid_fire = false;
  bool bonus = false;
};
SpawnRoll spawn_roll(int n, int level);

}  // namespace flarnwick
