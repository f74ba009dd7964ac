/*
 * Writes the whole global record out as named values and changes none of them. The fields are
 * listed by hand in the order of their declaration, so one added to Globals stays out of the
 * output until it gets a line here.
 */
#include "game/globals.hpp"

#include "engine/game.hpp"

namespace flarnwick {

void Globals::dump(engine::StateWriter& out) const {
  out.field("version", version);
  out.field("html5_enabled", html5_enabled);
  out.field("debug", debug);
  out.field("ResoX", ResoX);
  out.field("ResoY", ResoY);
  out.field("scaleX", scaleX);
  out.field("scaleY", scaleY);
  out.field("fullscreen", fullscreen);
  out.field("skip_frames", skip_frames);
  out.field("music_enabled", music_enabled);
  out.field("soundfx_enabled", soundfx_enabled);
  out.field("static_levels", static_levels);
  out.field("advertising_enabled", advertising_enabled);
  out.field("high_score", high_score);
  out.field("last_score", last_score);
  out.field("player_score", player_score);
  out.field("player_name", player_name);
  out.field("player_name_x", player_name_x);
  out.field("level_has_started", level_has_started);
  out.field("level_completed", level_completed);
  out.field("quit_to_menu", quit_to_menu);
  out.field("level_on", level_on);
  out.field("levels_max", levels_max);
  out.field("level_progress", level_progress);
  out.field("bgspeed", bgspeed);
  out.field("speed_destination", speed_destination);
  out.field("player_speed", player_speed);
  out.field("distance_moved", distance_moved);
  out.field("multiplier", multiplier);
  out.field("bonus_counter", bonus_counter);
  // The channel is a record of its own, so a second writer builds it and its JSON is nested under
  // c1. Reading seed and value directly makes no draw, so a dump leaves the level's sequence as it
  // was.
  engine::StateWriter channel;
  channel.field("seed", c1.seed);
  channel.field("value", c1.value);
  out.raw("c1", channel.json());
  // The generator lowers this before testing it: 20 to 5 here means a random column comes next, 4
  // to 2 a diamond stack.
  out.field("generate_random_counter", generate_random_counter);
  out.field("banner_id", banner_id);
  out.field("interstitial_id", interstitial_id);
  out.field("banner_width", banner_width);
  out.field("banner_height", banner_height);
  out.field("banner_loaded", banner_loaded);
  out.field("banner_is_showing", banner_is_showing);
  out.field("interstitial_loaded", interstitial_loaded);
}

}  // namespace flarnwick
