// How the game names players and ranks the own player on leaderboard 800.
#pragma once

#include <string>

#include "game/run/run.hpp"
#include "services/online_api.hpp"

namespace flarnwick {

// An entry's name as shown: the first "Guest_" removed, then the six digits that begin every
// player name; empty when six characters or fewer are left.
std::string shown_entry_name(const std::string& entry_name);
// The own name as shown: the player name without its six digits.
std::string own_shown_name(const std::string& player_name);
// The own entry name on the leaderboard: "Guest_" and the whole player name.
std::string own_entry_name(const std::string& player_name);
// The own rank, as the game-over panel, the top-10 panel and the leaderboard screen show it: the
// own entry's position plus 1; one past the last entry when the name is absent, so that the player
// is never shown at a rank that another player's entry holds; 1 while the leaderboard is not
// defined (the client answers position 0 then).
int own_rank(const services::Online& online, const std::string& player_name);

}  // namespace flarnwick
