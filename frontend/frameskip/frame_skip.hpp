// The two frame skippers: they ease slow devices by switching off the draw pass of single frames.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "game/flarnwick.hpp"

namespace flarnwick {

// Times every drawn frame with the microsecond timer and, while the frames run over their budget,
// skips the drawing of every other frame. Acts on Android only; elsewhere it removes itself.
class BRL_FrameSkip_obj : public GameObject {
  ENGINE_CLASS(BRL_FrameSkip_obj, GameObject)
 public:
  double numvals = 0;
  std::vector<double> vals;
  double valat = 0;
  std::int64_t start_t = 0, end_t = 0, delta_t = 0;
  double deviation = 1;
  double draw_enabled = 1;
  double skip_frame = 0;
  double frame_at = 0;
  double first_time = 1;
  std::string debug_txt;

  void on_create() override;
  void on_destroy() override;
  void on_room_start() override { first_time = 1; }
  void on_room_end() override { first_time = 1; }
  // Decides for this frame's draw pass: the last handler before it.
  void on_end_step() override;
  void on_draw_gui() override;
  void dump_fields(engine::StateWriter& out) const override;
};

// Follows the engine's frame-rate figure and skips the drawing of every N-th frame, N adjusted frame
// by frame. Acts on every platform and always shows its figures at the top left.
class BRL_FrameSkipOld_obj : public GameObject {
  ENGINE_CLASS(BRL_FrameSkipOld_obj, GameObject)
 public:
  double room_start = 0;
  std::int64_t start_t = 0;
  double numvals = 0;
  std::vector<double> vals;
  double valat = 0;
  double checkat = 0;
  double skip_every = 61;
  std::string debug_txt;

  void on_create() override;
  void on_destroy() override { game().set_draw_enabled(true); }
  void on_room_start() override;
  void on_room_end() override { game().set_draw_enabled(true); }
  // The restart.
  void on_user_event_0() override;
  void on_end_step() override;
  void on_draw_gui() override;
  void dump_fields(engine::StateWriter& out) const override;
};

}  // namespace flarnwick
