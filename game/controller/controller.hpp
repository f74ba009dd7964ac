// The level controller: the one object that runs a level, standing in the main room.
#pragma once

#include <array>
#include <string>

#include "game/flarnwick.hpp"

namespace flarnwick {

// One row of the level table: the level, the progress from which it holds, its target scroll speed.
struct LevelRow {
  int level;
  double progress_from;
  double target_speed;
};

// Each level spans 100 units of progress; the target scroll speed is the level number plus 3.
inline constexpr std::array<LevelRow, 10> kLevelTable{{
    {1, 0, 4},
    {2, 100, 5},
    {3, 200, 6},
    {4, 300, 7},
    {5, 400, 8},
    {6, 500, 9},
    {7, 600, 10},
    {8, 700, 11},
    {9, 800, 12},
    {10, 900, 13},
}};

// The last row whose threshold the progress reaches.
const LevelRow& level_row_for(double level_progress);

// Outside a run it places the controls of the moment and keeps the online login alive. During a run
// it turns the player's hold into steering, speed, level progress and distance, slows the run while
// the player lets go, decays the bonus multiplier while the scroll is slow, builds the world,
// scrolls the background and announces each new level. It draws the touch line in the world and,
// over the screen, the heads-up display, the game-over panel, the title texts and the debug
// overlay.
class Controller_obj : public GameObject {
  ENGINE_CLASS(Controller_obj, GameObject)
 public:
  // Drawn over the world, so the touch line stays visible.
  static constexpr double class_depth = -1000;

  static constexpr int kPlaceControlsTimer = 2;
  static constexpr int kLoginCheckTimer = 4;
  static constexpr int kLoginTimer = 6;

  double level_previous = 1;   // the level last announced in this run
  engine::InstanceId txt = 0;  // the announcement just made
  engine::InstanceId top = 0;  // the world generator's column top
  double i = 0;                // the world generator's diamond index
  std::string p_name;          // the shown name, set by the GUI draw just before it is drawn

  void on_create() override;
  void on_timer_2() override;  // places the controls of the moment
  void on_timer_4() override;  // prepares a guest login
  void on_timer_6() override;  // logs in as a guest
  // Runs after the timers and before the step of the same frame.
  void on_global_hold() override;
  // Pause press, slow-down, multiplier decay, world, background, level announcement, in this order.
  void on_step() override;
  void on_room_start() override;
  void on_draw() override;      // the touch line
  void on_draw_gui() override;  // the panels and the debug overlay
  void dump_fields(engine::StateWriter& out) const override;

 private:
  void draw_hud();
  void draw_game_over();
  void draw_title_texts();
  void draw_debug_overlay();
};


}  // namespace flarnwick
