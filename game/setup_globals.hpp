// Start-up of the global record: every field to its start-up value, the level channel, then the
// player's stored settings.
#pragma once

namespace flarnwick {

class Flarnwick;

// The player's settings file in the storage folder, and its one section.
inline constexpr const char* kSettingsFile = "settings.ini";
inline constexpr const char* kSettingsSection = "gamedata";
// The player name that means "no name stored yet".
inline constexpr const char* kNoNameSet = "NoNameSet";

// Brings the global record to its start-up values and loads settings.ini. Runs once per game start,
// first thing in the start-up object's create handler, and again after a reset of the whole game.
void Setup_Globals_scr(Flarnwick& fw);

}  // namespace flarnwick
