#include "game/setup_globals.hpp"

#include "engine/storage.hpp"
#include "game/flarnwick.hpp"
#include "services/online_api.hpp"

namespace flarnwick {

namespace {

constexpr double kLevelChannelSeed = 551133;
// The scores the leaderboard's protocol carries: a stored score beyond them is damage, and one the
// service refuses could never be beaten.
constexpr double kLowestScore = 0;
constexpr double kHighestScore = services::kMaxScore;

// A stored name is six digits and a cleaned name: at most 16 letters, digits and underscores. A
// hand-edited or damaged value that cannot be one is treated as no name, so the player is asked
// again.
bool usable_stored_name(const std::string& name) {
  if (name.empty() || name.size() > 16) return false;
  for (char c : name) {
    bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    bool digit = c >= '0' && c <= '9';
    if (!letter && !digit && c != '_') return false;
  }
  return true;
}

// Reads the ten stored settings in their fixed order. A key that is absent, or a number that cannot
// be read or a score out of range (the file logs which), takes the key's default; the file's other
// keys are used as they are.
void load_settings(Flarnwick& fw) {
  Globals& g = fw.global;
  engine::IniFile ini(fw.storage(), kSettingsFile);
  const std::string section = kSettingsSection;
  g.high_score = ini.read_real(section, "high_score", 0, kLowestScore, kHighestScore);
  g.last_score = ini.read_real(section, "last_score", 0, kLowestScore, kHighestScore);
  g.player_name = ini.read_string(section, "player_name", kNoNameSet);
  g.player_name_x = ini.read_string(section, "player_name_x", "0");
  g.fullscreen = ini.read_real(section, "fullscreen", 0);
  g.skip_frames = ini.read_real(section, "skip_frames", 0);
  g.advertising_enabled = ini.read_real(section, "advertising_enabled", 1);
  g.music_enabled = ini.read_real(section, "music_enabled", 1);
  g.soundfx_enabled = ini.read_real(section, "soundfx_enabled", 1);
  g.static_levels = ini.read_real(section, "static_levels", 0);
  ini.close();

  if (g.player_name != kNoNameSet && !usable_stored_name(g.player_name)) {
    fw.log("settings: \"player_name\" is not a usable name, asking for a new one",
           engine::LogLevel::warning);
    g.player_name = kNoNameSet;
  }
}

}  // namespace

void Setup_Globals_scr(Flarnwick& fw) {
  Globals& g = fw.global;

  g.version = "v1.0.9";
  g.debug = 0;
  g.advertising_enabled = 1;
  g.html5_enabled = kHtml5Build ? 1 : 0;
  g.static_levels = 0;
  g.generate_random_counter = 20;

  // Always the fixed seed here, whatever the level setting: every run start reseeds it.
  g.c1 = cr_channel_create(kLevelChannelSeed);
  g.c1.log = [&fw](const std::string& line) { fw.log(line); };

  g.ResoX = 1024;
  g.ResoY = 576;
  g.scaleX = fw.gui_width() / g.ResoX;
  g.scaleY = fw.gui_height() / g.ResoY;

  // Double taps are not turned into double clicks, and every frame is drawn straight to the
  // display: our engine does both already, so there is nothing to switch off.

  g.fullscreen = 0;
  g.skip_frames = 0;
  g.music_enabled = 1;
  g.soundfx_enabled = 1;
  g.quit_to_menu = 0;

  g.banner_id = fw.settings().banner_id;
  g.interstitial_id = fw.settings().interstitial_id;
  g.banner_width = 0;
  g.banner_height = 0;
  g.banner_loaded = 0;
  g.banner_is_showing = 0;
  g.interstitial_loaded = 0;

  g.level_has_started = 0;
  g.level_progress = 0;
  g.level_completed = 0;
  g.levels_max = 10;
  g.player_score = 0;
  g.multiplier = 0;
  g.bonus_counter = 1;
  g.player_speed = 0;
  g.speed_destination = 0;
  g.level_on = 1;
  g.high_score = 0;
  g.last_score = 0;
  g.player_name = kNoNameSet;
  g.player_name_x = std::string(1, '0');  // GCC 12 -O3 sees a false overlap in "0"
  g.distance_moved = 0;

  if (fw.storage().file_exists(kSettingsFile)) load_settings(fw);

  // No advertising on the desktop or in a browser. Only the field changes; the file keeps its
  // value.
  if (fw.platform() == engine::Platform::desktop || g.html5_enabled != 0) {
    g.advertising_enabled = 0;
  }
}

}  // namespace flarnwick
