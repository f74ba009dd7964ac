#include "frontend/main_controller/controller_main.hpp"

namespace flarnwick {

ENGINE_REGISTER(Controller_Main_obj);

namespace {
bool is_phone(engine::Platform p) {
  return p == engine::Platform::android || p == engine::Platform::ios;
}
}  // namespace

void Controller_Main_obj::on_step() {
  if (global().music_enabled == 0) return;
  const char* playing = global().level_has_started != 0 ? "FK_InGame_snd" : "FK_Theme_snd";
  const char* silent = global().level_has_started != 0 ? "FK_Theme_snd" : "FK_InGame_snd";
  if (game().sound_playing(silent)) game().stop_sound(silent);
  if (!game().sound_playing(playing)) game().play_sound(playing, 0, false);
}

void Controller_Main_obj::on_async_social(const engine::AsyncEvent& result) {
  game().log("Social async event...");
  if (!is_phone(game().platform())) return;
  std::string type = result.text("type");
  bool loaded = result.number("loaded") != 0;
  if (type == "banner_load") {
    if (loaded) {
      global().banner_width = result.number("width");
      global().banner_height = result.number("height");
      game().log("Banner loaded: size = " + engine::number_text(global().banner_width) + "," +
                 engine::number_text(global().banner_height));
      global().banner_loaded = 1;
      global().banner_is_showing = 1;
      set_timer(0, 1);
    } else {
      game().log("Banner failed to load!");
    }
  } else if (type == "interstitial_load") {
    if (loaded) {
      game().log("Interstitial loaded");
      global().interstitial_loaded = 1;
    } else {
      game().log("Interstitial failed to load!");
    }
  }
}

void Controller_Main_obj::on_timer_0() {
  if (global().advertising_enabled == 0 || global().banner_loaded == 0 ||
      !is_phone(game().platform())) {
    return;
  }
  double bx = (game().display_width() - global().banner_width) / 2;
  double by = game().display_height() - global().banner_height;
  fw().ads().banner_move(bx, by);
  game().log("Ad Banner moved via Alarm 0 event to " + engine::number_text(bx) + "," +
             engine::number_text(by));
}

void Controller_Main_obj::on_window_resize() {
  global().scaleX = game().gui_width() / global().ResoX;
  global().scaleY = game().gui_height() / global().ResoY;
  if (global().advertising_enabled != 0 && game().platform() == engine::Platform::win8) {
    fw().ads().slot_move(0, 0, game().gui_height() - 250);
  }
}

std::filesystem::path screenshot_folder(engine::Game& game) {
  return game.storage().folder() / "screenshots";
}

void Controller_Main_obj::on_key_press(int key) {
  if (key != engine::kKeyS || game().platform() != engine::Platform::desktop) return;
  auto folder = screenshot_folder(game());
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  auto name = engine::number_text(double(game().random().irandom_range(0, 9999))) +
              "_Flarnwick_Screenshot.png";
  if (!game().save_screenshot((folder / name).string())) {
    game().log("screenshot: could not save " + (folder / name).string(), engine::LogLevel::warning);
  }
}

}  // namespace flarnwick
