#include "frontend/controls/logos.hpp"

namespace flarnwick {

ENGINE_REGISTER(BRL_Logo_obj);
ENGINE_REGISTER(FK_Logo_obj);

namespace {
// The maker's address comes from the deployment settings; only web addresses are handed on.
bool is_web_address(const std::string& url) {
  // With position 0, rfind matches only at the start of the string.
  return url.rfind("https://", 0) == 0 || url.rfind("http://", 0) == 0;
}
}  // namespace

void BRL_Logo_obj::on_create() {
  Button_par::on_create();
  set_look("", engine::kWhite, engine::kWhite);
}

void BRL_Logo_obj::on_user_event_0() {
  const std::string& url = fw().settings().maker_url;
  if (!is_web_address(url)) {
    game().log("the maker's address is not a web address: " + url, engine::LogLevel::warning);
    return;
  }
  game().open_url(url);
}

void FK_Logo_obj::on_create() {
  tick = 0;
  s = 1;
  game().set_background_hspeed(0, -2);
}

void FK_Logo_obj::on_step() {
  // From 1 the angle reaches -6 after 14 steps, then swings between -6 and 6 in 24 steps each way.
  if (tick == 0) {
    s -= 0.5;
    if (engine::le(s, -6)) tick = 1;
  } else {
    s += 0.5;
    if (engine::ge(s, 6)) tick = 0;
  }
  image_angle = s;
}

void FK_Logo_obj::on_key_press(int key) {
  if (key == engine::kKeyBack && game().platform() == engine::Platform::android) game().end_game();
}

void FK_Logo_obj::dump_fields(engine::StateWriter& out) const {
  out.field("tick", tick);
  out.field("s", s);
}

}  // namespace flarnwick
