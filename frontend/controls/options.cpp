/*
 * Flips game settings from the options screen and provides the reset and return controls. The
 * switches share one create and one timer handler; a SwitchSpec names the flag, labels and key,
 * and the virtual hooks add what a single switch needs. The flags live in the globals, so code
 * that reads them there sees a flip at once, while settings.ini keeps the stored ones.
 */
#include "frontend/controls/options.hpp"

#include "engine/storage.hpp"

namespace flarnwick {

ENGINE_REGISTER(Button_Debug_obj);
ENGINE_REGISTER(Button_Fullscreen_obj);
ENGINE_REGISTER(Button_Music_obj);
ENGINE_REGISTER(Button_Random_Static_Levels_obj);
ENGINE_REGISTER(Button_Skip_Frames_obj);
ENGINE_REGISTER(Button_Sound_FX_obj);
ENGINE_REGISTER(Button_Reset_Game_obj);
ENGINE_REGISTER(Button_Return_obj);

namespace {
constexpr SwitchSpec kDebug{&Globals::debug, "Debug OFF", "Debug ON", nullptr};
constexpr SwitchSpec kFullscreen{&Globals::fullscreen, "Windowed", "Fullscreen", "fullscreen"};
constexpr SwitchSpec kMusic{&Globals::music_enabled, "Music OFF", "Music ON", "music_enabled"};
constexpr SwitchSpec kLevels{&Globals::static_levels, "Random Levels", "Static Levels",
                             "static_levels"};
constexpr SwitchSpec kSkipFrames{&Globals::skip_frames, "Frameskip OFF", "Frameskip ON",
                                 "skip_frames"};
constexpr SwitchSpec kSoundFx{&Globals::soundfx_enabled, "Sound FX OFF", "Sound FX ON",
                              "soundfx_enabled"};
}  // namespace

void OptionSwitch::on_create() {
  if (not_offered()) remove();
  Button_par::on_create();
  // Must follow the base create, which sets the label back to its default text.
  show_state();
  buttoncolor = engine::kYellow;
  textcolor = engine::kBlack;
}

void OptionSwitch::on_timer_0() {
  // A reference into the globals, so the assignment below changes the setting itself; a nonzero
  // value becomes 0, and 0 becomes 1.
  double& value = flag();
  value = value != 0 ? 0 : 1;
  extra_work(value);
  show_state();
  if (spec().settings_key) {
    // Opening reads the existing file first, so its other keys survive when close() rewrites it.
    engine::IniFile ini(game().storage(), "settings.ini");
    ini.write_real("gamedata", spec().settings_key, value);
    ini.close();
  }
  after_store();
}

const SwitchSpec& Button_Debug_obj::spec() const { return kDebug; }
const SwitchSpec& Button_Fullscreen_obj::spec() const { return kFullscreen; }
const SwitchSpec& Button_Music_obj::spec() const { return kMusic; }
const SwitchSpec& Button_Random_Static_Levels_obj::spec() const { return kLevels; }
const SwitchSpec& Button_Skip_Frames_obj::spec() const { return kSkipFrames; }
const SwitchSpec& Button_Sound_FX_obj::spec() const { return kSoundFx; }

bool Button_Fullscreen_obj::not_offered() {
  return game().platform() != engine::Platform::desktop || global().html5_enabled != 0;
}

void Button_Fullscreen_obj::on_timer_1() {
  global().scaleX = game().gui_width() / global().ResoX;
  global().scaleY = game().gui_height() / global().ResoY;
}

void Button_Music_obj::extra_work(double new_value) {
  if (new_value != 0) return;  // the main controller starts the right track on its next step
  // Both tracks are stopped, so it does not matter which one was playing.
  game().stop_sound("FK_Theme_snd");
  game().stop_sound("FK_InGame_snd");
}

void Button_Random_Static_Levels_obj::extra_work(double new_value) {
  if (new_value == 0) {
    game().random().randomize();
  } else {
    // The fixed seed makes the random numbers start the same sequence after each switch to static
    // levels.
    game().random().set_seed(1);
  }
}

void Button_Reset_Game_obj::on_create() {
  if (global().level_has_started != 0) remove();
  Button_par::on_create();
  set_look("RESET GAME", engine::merge_colour(engine::kRed, engine::kWhite, 0.2), engine::kYellow);
}

void Button_Reset_Game_obj::on_user_event_0() {
  fw().online().logout();
  game().storage().file_delete("settings.ini");
  // At a room speed of 60 the restart comes 30 frames later.
  set_timer(0, game().room_speed() / 2);
}

void Button_Return_obj::on_create() {
  Button_par::on_create();
  set_look("Return", engine::kOrange, engine::kBlack);
}

}  // namespace flarnwick
