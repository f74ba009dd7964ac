#include "game/run/run.hpp"

#include <string>

#include "engine/game.hpp"
#include "engine/storage.hpp"
#include "game/channel.hpp"
#include "game/effects/effects.hpp"
#include "game/flarnwick.hpp"
#include "game/texts/texts.hpp"
#include "game/world/world_objects.hpp"

namespace flarnwick {

namespace {

constexpr const char* kSettingsFile = "settings.ini";
constexpr const char* kSettingsSection = "gamedata";
constexpr double kStaticLevelSeed = 551133;
constexpr std::int64_t kLargestRandomSeed = 99999999;

// A class made by another part of the game, looked up by name; nullptr while it is not built in.
const engine::ClassInfo* class_named(const char* name) {
  return engine::ClassRegistry::get().find(name);
}

void remove_all_named(Flarnwick& game, const char* name) {
  if (const engine::ClassInfo* cls = class_named(name)) game.remove_all(*cls);
}

// Opens the settings file, writes one number and closes it again.
void store_setting(Flarnwick& game, const std::string& key, double value) {
  engine::IniFile file(game.storage(), kSettingsFile);
  file.write_real(kSettingsSection, key, value);
  file.close();
}

}  // namespace

double final_score(double points, double distance) {
  return points + 10 * engine::round_nearest(distance);
}

void On_Level_Start_scr(Flarnwick& game) {
  Globals& g = game.global;

  // 1. What the last run left: the dead bird and any running effect.
  game.remove_all<Player_Dead_obj>();
  game.remove_all<FX_par>();

  // 2. The run state.
  g.level_progress = 0;
  g.level_completed = 0;
  g.distance_moved = 0;
  g.player_score = 0;
  g.multiplier = 1;
  g.bonus_counter = 1;
  g.level_on = 1;
  g.bgspeed = 0;
  g.speed_destination = 4;
  g.player_speed = 0;

  // 3. The new player's look.
  if (const engine::ClassInfo* player = class_named("Player_obj")) {
    for (engine::Instance* p : game.all(*player)) p->set_sprite("Player_spr");
  }

  // 4.
  g.generate_random_counter = 20;

  // 5. The greeting, 64 px above the view's centre.
  engine::View view = game.view();
  auto* greeting = game.create<Text_Info_obj>(view.x + view.w / 2, view.y + view.h / 2 - 64);
  auto phrase = game.random().irandom(static_cast<std::int64_t>(kGreetingPhrases.size()) - 1);
  greeting->mytxt = std::string(kGreetingOpening) + kGreetingPhrases[std::size_t(phrase)];

  // 6. The level channel: the same world every run with static levels, a new one otherwise.
  if (g.static_levels != 0) {
    cr_channel_set_seed(g.c1, kStaticLevelSeed);
  } else {
    cr_channel_set_seed(g.c1, double(game.random().irandom_range(1, kLargestRandomSeed)));
  }

  // 7.
  g.level_has_started = 1;
}

void On_Level_End_scr(Flarnwick& game) {
  Globals& g = game.global;

  // 1.
  g.level_has_started = 0;
  g.level_completed = 1;
  g.multiplier = 0;
  g.player_speed = 0;

  // 2. The world, then the player (whose destroy handler may leave the dead bird) and the running
  // rapid-fire bonus. Nothing removed here awards anything.
  game.remove_all<Collision_par>();
  game.remove_all<Collectables_par>();
  game.remove_all<Moving_par>();
  remove_all_named(game, "Player_obj");
  remove_all_named(game, "Bonus_Rapid_Fire_obj");

  // 3. The final score is always stored as the last score.
  g.last_score = final_score(g.player_score, g.distance_moved);
  store_setting(game, "last_score", g.last_score);

  // 4. A better score becomes the high score, stored and, where there is a leaderboard and the
  // player is logged in, submitted. Logged out, it goes with the next successful login.
  if (engine::gt(g.last_score, g.high_score)) {
    g.high_score = g.last_score;
    store_setting(game, "high_score", g.high_score);
    bool has_leaderboard = g.html5_enabled == 0 && game.platform() != engine::Platform::win8;
    if (has_leaderboard && game.online().logged_in())
      game.online().submit(kLeaderboard, g.high_score);
  }

  // 5. The level controller brings back the controls half a second later.
  const engine::ClassInfo* controller_class = class_named("Controller_obj");
  engine::Instance* controller = controller_class ? game.first(*controller_class) : nullptr;
  if (controller) {
    controller->set_timer(2, game.room_speed() / 2);
  } else {
    game.log("run end: no level controller to bring the controls back", engine::LogLevel::warning);
  }
}

}  // namespace flarnwick
