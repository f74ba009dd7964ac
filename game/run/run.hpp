// The two routines that bracket every run: the start (clear what the last run left, reset the run
// state, greet the player, reseed the level channel) and the end (sweep the world, store the final
// score and the high score, submit it, bring the controls back).
#pragma once

#include <array>

namespace flarnwick {

class Flarnwick;

// Begins a run; the start control has just created the player.
void On_Level_Start_scr(Flarnwick& game);
// Ends a run: after a crash, or when the main-menu control closes it.
void On_Level_End_scr(Flarnwick& game);

// The final score: the points plus ten per unit of distance, the distance rounded to the nearest
// whole number (halves away from zero). The game-over panel shows the same sum.
double final_score(double points, double distance);

// The last line of the level-1 greeting, one picked at random.
inline constexpr std::array<const char*, 13> kGreetingPhrases{
    "Fly safely!",
    "GOOOO!",
    "BEGIN",
    "Have a safe journey",
    "Stay healthy",
    "Good wind",
    "Flap'em birdie!",
    "Keep the peace!",
    "Don't Crash!",
    "Keep breathing!",
    "Watch out for bugs!",
    "Be happy!",
    "Keep the spirit!",
};
inline constexpr const char* kGreetingOpening = "Level 1#Touch and hold to fly!##";

// The leaderboard that best scores go to.
inline constexpr int kLeaderboard = 800;

}  // namespace flarnwick
