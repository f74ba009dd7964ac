#include "frontend/online/login_callback.hpp"

#include "game/flarnwick.hpp"

namespace flarnwick {

void Online_login_callback_scr(Flarnwick& game, int result) {
  game.log("Executing Online_login_callback_scr!");
  if (game.global.html5_enabled != 0 || game.platform() == engine::Platform::win8) {
    game.log("HTML5 or W8n enabled - should not see this");
    return;
  }
  if (result == 0) {
    game.log("Login OK!");
    game.online().submit(800, game.global.high_score);
  } else if (result == 6) {
    game.log("You're already logged in!");
    game.show_message("You're already logged in!");
  } else {
    std::string text = game.online().result_text(result);
    game.log(text);
    game.show_message(text);
  }
}

}  // namespace flarnwick
