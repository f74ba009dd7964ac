// The options screen's switches, the reset control and the return control.
#pragma once

#include "frontend/controls/button.hpp"

namespace flarnwick {

// What sets one switch apart: the flag it flips, its two labels and the settings key it stores the
// flag under (none for the debug switch).
struct SwitchSpec {
  double Globals::*flag;
  const char* label_off;
  const char* label_on;
  const char* settings_key;  // nullptr: not stored
};

// A switch: its label shows the state of its flag; one frame after an activation it flips the flag,
// does its own extra work and stores the flag at once.
class OptionSwitch : public Button_par {
 public:
  void on_create() override;
  void on_user_event_0() override { set_timer(0, 1); }
  void on_timer_0() override;

 protected:
  virtual const SwitchSpec& spec() const = 0;
  // The switch is not offered in this game (tested before the control class's create).
  virtual bool not_offered() { return false; }
  // Runs after the flip, before the label is set.
  virtual void extra_work(double new_value) { (void)new_value; }
  // Runs after the flag is stored.
  virtual void after_store() {}
  double& flag() const { return global().*(spec().flag); }
  void show_state() { buttontext = flag() != 0 ? spec().label_on : spec().label_off; }
};

class Button_Debug_obj : public OptionSwitch {
  ENGINE_CLASS(Button_Debug_obj, Button_par)
 protected:
  const SwitchSpec& spec() const override;
};

class Button_Fullscreen_obj : public OptionSwitch {
  ENGINE_CLASS(Button_Fullscreen_obj, Button_par)
 public:
  // Half a second after a switch: the window has its new size, so the GUI scale follows it.
  void on_timer_1() override;

 protected:
  const SwitchSpec& spec() const override;
  bool not_offered() override;
  void extra_work(double new_value) override { game().set_fullscreen(new_value != 0); }
  void after_store() override { set_timer(1, game().room_speed() / 2); }
};

class Button_Music_obj : public OptionSwitch {
  ENGINE_CLASS(Button_Music_obj, Button_par)
 protected:
  const SwitchSpec& spec() const override;
  void extra_work(double new_value) override;
};

class Button_Random_Static_Levels_obj : public OptionSwitch {
  ENGINE_CLASS(Button_Random_Static_Levels_obj, Button_par)
 protected:
  const SwitchSpec& spec() const override;
  bool not_offered() override { return global().level_has_started != 0; }
  void extra_work(double new_value) override;
};

class Button_Skip_Frames_obj : public OptionSwitch {
  ENGINE_CLASS(Button_Skip_Frames_obj, Button_par)
 protected:
  const SwitchSpec& spec() const override;
};

class Button_Sound_FX_obj : public OptionSwitch {
  ENGINE_CLASS(Button_Sound_FX_obj, Button_par)
 protected:
  const SwitchSpec& spec() const override;
};

// Logs out, deletes the stored settings and restarts the whole game half a second later.
class Button_Reset_Game_obj : public Button_par {
  ENGINE_CLASS(Button_Reset_Game_obj, Button_par)
 public:
  void on_create() override;
  void on_user_event_0() override;
  void on_timer_0() override { game().restart_game(); }
};

// Leads back to the main room, where a paused run goes on.
class Button_Return_obj : public Button_par {
  ENGINE_CLASS(Button_Return_obj, Button_par)
 public:
  void on_create() override;
  void on_user_event_0() override { set_timer(0, 1); }
  void on_timer_0() override { game().goto_room("Main_room"); }
};

}  // namespace flarnwick
