// The global game state: one record of named fields that every object reads and writes directly.
#pragma once

#include <string>

#include "game/channel.hpp"

namespace engine {
class StateWriter;
}

namespace flarnwick {

struct Globals {
  // Build, display and debug.
  std::string version = "v1.0.9";
  double html5_enabled = 0;
  double debug = 0;
  double ResoX = 1024;
  double ResoY = 576;
  double scaleX = 1;
  double scaleY = 1;

  // Stored settings.
  double fullscreen = 0;
  double skip_frames = 0;
  double music_enabled = 1;
  double soundfx_enabled = 1;
  double static_levels = 0;
  double advertising_enabled = 1;

  // Scores and name.
  double high_score = 0;
  double last_score = 0;
  double player_score = 0;
  std::string player_name = "NoNameSet";
  std::string player_name_x = "0";

  // Run state.
  double level_has_started = 0;
  double level_completed = 0;
  double quit_to_menu = 0;
  double level_on = 1;
  double levels_max = 10;
  double level_progress = 0;
  double bgspeed = 0;
  double speed_destination = 0;
  double player_speed = 0;
  double distance_moved = 0;
  double multiplier = 0;
  double bonus_counter = 1;

  // Level generation.
  Channel c1;
  double generate_random_counter = 20;

  // Advertising.
  std::string banner_id;
  std::string interstitial_id;
  double banner_width = 0;
  double banner_height = 0;
  double banner_loaded = 0;
  double banner_is_showing = 0;
  double interstitial_loaded = 0;

  void dump(engine::StateWriter& out) const;
};

}  // namespace flarnwick
