// Connects the game to the leaderboard service: the network client, and what the service may ask of
// the game through it.
#pragma once

#include <string>

namespace flarnwick {

class Flarnwick;

// Gives the game a networked online layer talking to the service at "HOST[:PORT]".
void use_network_online(Flarnwick& game, const std::string& address);

}  // namespace flarnwick
