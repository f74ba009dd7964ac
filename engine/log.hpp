// How much a line of the game's log matters.
#pragma once

namespace engine {

// Debug lines tell a developer what the game is doing and stay off the terminal unless asked for;
// warnings (something went wrong, and the game goes on) and errors (it cannot) always show.
enum class LogLevel { debug, warning, error };

}  // namespace engine
