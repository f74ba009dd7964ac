// The pickups' value tiers and looks, as the designer set them, and the helpers every award and
// every sparkle shares. A tier draw r (1 <= r < 100) is tested against the bounds in rising order
// with "greater than"; the last bound passed wins, so the tier is 1 plus the number of bounds that
// r exceeds.
#pragma once

#include <array>
#include <span>

namespace flarnwick {

class Flarnwick;
class GameObject;

// Bounds of the tier draw.
inline constexpr std::array<double, 1> kCoinTierBounds{80};               // silver, gold
inline constexpr std::array<double, 3> kDiamondTierBounds{90, 95, 99};    // 1 to 4
inline constexpr std::array<double, 2> kBonusLookBounds{95, 98};          // look 1 to 3
inline constexpr std::array<double, 3> kRapidFireLookBounds{90, 95, 99};  // look 1 to 4

// The tier (1, 2, ...) of a draw r.
int tier_of(std::span<const double> bounds, double r);

// What a coin of each tier is worth and how it shows.
struct CoinTier {
  int type;
  int points;
  double text_scale;
  const char* sprite;
};
inline constexpr std::array<CoinTier, 2> kCoinTiers{{
    {1, 10, 0.6, "Coin_Silver_spr"},
    {2, 50, 0.8, "Coin_Gold_spr"},
}};

// What a diamond of each tier is worth and how it shows and sounds (frame type - 1).
struct DiamondTier {
  int type;
  int points;
  double text_scale;
  const char* sound;
};
inline constexpr std::array<DiamondTier, 4> kDiamondTiers{{
    {1, 10, 1.0, "Diamond1_snd"},
    {2, 50, 1.2, "SmallDiamond2_snd"},
    {3, 100, 1.6, "SmallDiamond3_snd"},
    {4, 250, 2.0, "BigDiamond_snd"},
}};

// Every award in the game: the points times the bonus multiplier rounded up to a whole number
// (a gold coin at a multiplier of 2.2 pays 50 x 3).
double points_with_multiplier(const Flarnwick& game, double points);

// Creates the score pop-up with the points as a whole number, at a scale.
void show_points(Flarnwick& game, double x, double y, double points, double scale = 1);

// Creates one sparkle at a random point within `reach` pixels of the pickup on each axis (x drawn
// first, then y, both from the engine's generator).
void sparkle_near(GameObject& pickup, double reach);

}  // namespace flarnwick
