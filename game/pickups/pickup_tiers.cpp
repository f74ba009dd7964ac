/*
 * Turns draws into tiers and gives the pickups their shared award, pop-up and sparkle; adding the
 * points to the score is left to the caller.
 */
#include "game/pickups/pickup_tiers.hpp"

#include "engine/math.hpp"
#include "game/texts/texts.hpp"
#include "game/world/world_objects.hpp"

namespace flarnwick {

int tier_of(std::span<const double> bounds, double r) {
  int tier = 1;
  for (std::size_t k = 0; k < bounds.size(); ++k) {
    // Later bounds overwrite earlier ones, so the result can reach bounds.size() + 1, and a table
    // indexed by it needs that many rows.
    if (engine::gt(r, bounds[k])) tier = static_cast<int>(k) + 2;
  }
  return tier;
}

double points_with_multiplier(const Flarnwick& game, double points) {
  // A multiplier of 0 makes the award 0.
  return points * engine::round_up(game.global.multiplier);
}

void show_points(Flarnwick& game, double x, double y, double points, double scale) {
  auto* text = game.create<Text_obj>(x, y);
  text->mytxt = engine::number_text(points);
  text->scale = scale;
}

void sparkle_near(GameObject& pickup, double reach) {
  engine::Random& random = pickup.game().random();
  // Separate statements fix the order of the two draws, which call arguments would not.
  const double sx = pickup.x + random.random_range(-reach, reach);
  const double sy = pickup.y + random.random_range(-reach, reach);
  pickup.game().create<Sparkle_obj>(sx, sy);
}

}  // namespace flarnwick
