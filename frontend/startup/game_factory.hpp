// How the game binary makes its game: the deployment settings from the command line and the
// environment, the leaderboard client and the advertising layer. Tools that run the game in-process
// make it the same way, so that their runs replay exactly in the binary.
#pragma once

#include "engine/runner.hpp"

namespace flarnwick {

engine::GameFactory game_factory();

// What the game's command line accepts beyond the engine's own rules: a leaderboard address the
// client can use.
engine::OptionRules option_rules();

}  // namespace flarnwick
