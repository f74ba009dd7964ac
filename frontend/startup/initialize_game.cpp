#include "frontend/startup/initialize_game.hpp"

#include <string>

#include "engine/storage.hpp"
#include "frontend/startup/cleanup_string.hpp"
#include "game/setup_globals.hpp"

namespace flarnwick {

ENGINE_REGISTER(Initialize_Game_obj);

namespace {
// The online client's set-up: simple mode, the game's version number, no synchronised player
// classes.
constexpr int kOnlineSimpleMode = 1;
constexpr int kOnlineGameVersion = 1;
constexpr int kNoPlayerClass = -1;

// The fixed names of the browser build and the win8 app, set at every start and never stored.
constexpr const char* kBrowserPlayerName = "html5player";
constexpr const char* kWin8PlayerName = "w8nplayer";

constexpr int kDialogDelayFrames = 10;
constexpr double kDialogOk = 1;
}  // namespace

bool Initialize_Game_obj::runs_on_phone() const {
  auto platform = game().platform();
  return platform == engine::Platform::android || platform == engine::Platform::ios;
}

void Initialize_Game_obj::on_create() {
  Setup_Globals_scr(fw());

  auto platform = game().platform();
  if (runs_on_phone() || platform == engine::Platform::desktop) {
    fw().online().setup_and_connect(kOnlineSimpleMode, kOnlineGameVersion, kNoPlayerClass,
                                    kNoPlayerClass);
  }

  game().set_fullscreen(global().fullscreen != 0);

  name = kNoDialog;
  inputtext = kFirstPrompt;

  if (global().advertising_enabled != 0 && runs_on_phone()) {
    fw().ads().interstitial_init(global().interstitial_id);
  }

  set_timer(2, game().room_speed());
}

void Initialize_Game_obj::on_timer_2() {
  global().scaleX = game().gui_width() / global().ResoX;
  global().scaleY = game().gui_height() / global().ResoY;

  if (global().advertising_enabled != 0 && runs_on_phone()) fw().ads().interstitial_load();

  bool win8 = game().platform() == engine::Platform::win8;
  if (global().player_name != kNoNameSet || global().html5_enabled != 0 || win8) {
    // These names replace any stored one in memory only; the file keeps it.
    if (global().html5_enabled != 0) global().player_name = kBrowserPlayerName;
    if (win8) global().player_name = kWin8PlayerName;
    game().goto_room("Main_room");
  } else {
    set_timer(0, kDialogDelayFrames);
  }
}

void Initialize_Game_obj::on_timer_0() { name = game().get_string_async(inputtext, ""); }

// Tests for emptiness on the text as typed: spaces alone are refused as "not a proper name".
void Initialize_Game_obj::on_async_dialog(const engine::AsyncEvent& event) {
  if (name == kNoDialog || !event.has("id") || event.number("id") != name) return;
  bool ok = event.has("status") && event.number("status") == kDialogOk;
  std::string typed = event.has("result") ? event.text("result") : std::string();

  if (ok && !typed.empty()) {
    global().player_name = Cleanup_String_scr(typed);
    if (global().player_name.empty()) {
      inputtext = kNotAProperNamePrompt;
      set_timer(0, 1);
    } else {
      global().player_name_x = std::to_string(game().random().irandom_range(100000, 999999));
      global().player_name = global().player_name_x + global().player_name;
      set_timer(1, 1);
    }
  } else if (ok) {
    inputtext = kEmptyNamePrompt;
    set_timer(0, 1);
  } else {
    set_timer(0, 1);  // Cancel never skips name entry; the prompt stays
  }
}

void Initialize_Game_obj::on_timer_1() {
  // One opening for the three keys; high_score in memory is left as it is. A failed write is logged
  // by the file, and the game goes on with the name in memory.
  engine::IniFile ini(game().storage(), kSettingsFile);
  // A name in the file here is one that start-up could not use: the new name replaces it, and the
  // best score stored with it stays. A first start has no name stored and begins the best at 0.
  bool replaces_a_stored_name =
      ini.read_string(kSettingsSection, "player_name", kNoNameSet) != kNoNameSet;
  ini.write_string(kSettingsSection, "player_name", global().player_name);
  ini.write_string(kSettingsSection, "player_name_x", global().player_name_x);
  if (!replaces_a_stored_name) ini.write_real(kSettingsSection, "high_score", 0);
  ini.close();
  game().goto_room("Main_room");
}

void Initialize_Game_obj::on_draw_gui() {
  // Both scales follow scaleX so the logo keeps its proportions.
  game().draw_sprite("Logo_spr", 0, 512 * global().scaleX, 192 * global().scaleY, global().scaleX,
                     global().scaleX, 0, engine::kWhite, 1);
}

void Initialize_Game_obj::dump_fields(engine::StateWriter& out) const {
  out.field("name", name);
  out.field("inputtext", inputtext);
}

}  // namespace flarnwick
