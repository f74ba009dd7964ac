#include "frontend/frameskip/frame_skip.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace flarnwick {

ENGINE_REGISTER(BRL_FrameSkip_obj);
ENGINE_REGISTER(BRL_FrameSkipOld_obj);

namespace {
double mean(const std::vector<double>& values) {
  if (values.empty()) return 0;
  return std::accumulate(values.begin(), values.end(), 0.0) / double(values.size());
}

std::string rate_text(engine::Game& game) {
  return "FPS/ROOM_SPEED/FPS REAL:#" + engine::number_text(game.fps()) + "/" +
         engine::number_text(game.room_speed()) + "/" +
         engine::number_text(std::floor(game.fps_real()));
}
}  // namespace

// ---------------------------------------------------------------- the frame skipper

void BRL_FrameSkip_obj::on_create() {
  if (game().platform() != engine::Platform::android) {
    remove();
    return;
  }
  draw_enabled = 1;
  skip_frame = 0;
  debug_txt.clear();
  frame_at = 0;
  start_t = game().micros();
  numvals = game().room_speed() * 5;
  vals.assign(static_cast<std::size_t>(numvals), 0.0);
  first_time = 1;
}

void BRL_FrameSkip_obj::on_destroy() {
  skip_frame = 0;
  draw_enabled = 1;
  game().set_draw_enabled(true);
}

void BRL_FrameSkip_obj::on_end_step() {
  double speed = game().room_speed();
  if (first_time == 1) {
    skip_frame = 0;
    frame_at = 0;
    vals.assign(static_cast<std::size_t>(numvals), 0.0);
    valat = 0;
    draw_enabled = 1;
    game().set_draw_enabled(true);
    first_time = 0;
    start_t = game().micros();
  }
  if (skip_frame == 0) {
    deviation = speed / 60;
    end_t = game().micros();
    delta_t = end_t - start_t;
    double sample = double(delta_t) * double(delta_t) * (speed - deviation) / 1000000;
    vals[static_cast<std::size_t>(valat)] = sample;
    valat += 1;
    if (valat >= numvals) valat = 0;
    double m = mean(vals);
    draw_enabled = m * (speed - deviation) < 1000000 ? 1 : 0;
    if (global().debug != 0) {
      debug_txt = rate_text(game()) + "#Cost: " + engine::number_text(m * speed / 1000000) +
                  "/1" + "#SKIP: " + (draw_enabled == 0 ? "1" : "0");
    }
  }
  skip_frame = 0;
  game().set_draw_enabled(true);
  if (draw_enabled == 0 && std::fmod(frame_at, 2) == 1) {
    skip_frame = 1;
    game().set_draw_enabled(false);
  }
  frame_at += 1;
  if (skip_frame == 0) start_t = game().micros();
}

void BRL_FrameSkip_obj::on_draw_gui() {
  if (global().debug == 0) return;
  game().set_colour(engine::kBlack);
  game().set_halign(engine::HAlign::left);
  game().set_valign(engine::VAlign::top);
  game().draw_text(10, 360, debug_txt, 0.4, 0.4, 0);
}

void BRL_FrameSkip_obj::dump_fields(engine::StateWriter& out) const {
  out.field("numvals", numvals);
  out.field("valat", valat);
  out.field("start_t", start_t);
  out.field("end_t", end_t);
  out.field("delta_t", delta_t);
  out.field("deviation", deviation);
  out.field("draw_enabled", draw_enabled);
  out.field("skip_frame", skip_frame);
  out.field("frame_at", frame_at);
  out.field("first_time", first_time);
  out.field("debug_txt", debug_txt);
}

// ---------------------------------------------------------------- the older frame skipper

void BRL_FrameSkipOld_obj::on_create() {
  room_start = 0;
  debug_txt.clear();
  on_user_event_0();
}

void BRL_FrameSkipOld_obj::on_room_start() {
  room_start = 1;
  on_user_event_0();
}

void BRL_FrameSkipOld_obj::on_user_event_0() {
  double speed = game().room_speed();
  start_t = room_start == 1 ? game().micros() : 0;
  numvals = speed;
  vals.assign(static_cast<std::size_t>(numvals), speed);
  valat = 0;
  checkat = 0;
  skip_every = speed + 1;
}

void BRL_FrameSkipOld_obj::on_end_step() {
  double speed = game().room_speed();
  if (game().micros() - start_t < 2000000) return;
  vals[static_cast<std::size_t>(valat)] = game().fps();
  valat += 1;
  if (valat >= numvals) valat = 0;
  double m = mean(vals);
  if (m < speed - 2 * (speed / 30)) {
    skip_every -= 0.1;
  } else if (engine::eq(m, speed)) {
    skip_every += 0.025;
  }
  skip_every = std::clamp(skip_every, 2.0, speed + 1);
  double n = engine::round_nearest(skip_every);
  bool skip = std::fmod(checkat, n) == n - 1 && engine::le(skip_every, speed);
  game().set_draw_enabled(!skip);
  checkat += 1;
  debug_txt = rate_text(game()) + "#skip every: " +
              engine::number_text(engine::le(skip_every, speed) ? skip_every : 0);
}

void BRL_FrameSkipOld_obj::on_draw_gui() {
  // The font and alignment in force are used as they stand.
  game().set_colour(engine::kBlack);
  game().draw_text(10, 10, debug_txt);
}

void BRL_FrameSkipOld_obj::dump_fields(engine::StateWriter& out) const {
  out.field("room_start", room_start);
  out.field("start_t", start_t);
  out.field("numvals", numvals);
  out.field("valat", valat);
  out.field("checkat", checkat);
  out.field("skip_every", skip_every);
  out.field("debug_txt", debug_txt);
}

}  // namespace flarnwick
