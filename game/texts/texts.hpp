// Floating texts drawn in the world: the announcement (greeting, level and bonus notices), which
// stands for three seconds and then rises while it fades, and the score pop-up, which rises from
// the start and fades after half a second. Neither scrolls with the world.
#pragma once

#include <string>

#include "game/flarnwick.hpp"

namespace flarnwick {

// The announcement: 180 frames still and opaque, then 50 frames rising 4 px a frame, fading and
// growing. A creator sets `mytxt` (and `scale` where it wants another size) right after making it.
class Text_Info_par : public GameObject {
  ENGINE_CLASS(Text_Info_par, GameObject)
  static constexpr double class_depth = -500;
  std::string mytxt = "hello world";  // '#' breaks the line
  double alpha = 1;
  double scale = 1;

  void on_create() override;
  // One step of the fade; the 50th removes the text.
  void on_timer_0() override;
  void on_draw() override;
  void dump_fields(engine::StateWriter& out) const override;
};

class Text_Info_obj : public Text_Info_par {
  ENGINE_CLASS(Text_Info_obj, Text_Info_par)
};

// The score pop-up: rises 2 px a frame from its creation; opaque for 30 frames, then fades and
// grows over 50 frames.
class Text_par : public GameObject {
  ENGINE_CLASS(Text_par, GameObject)
  static constexpr double class_depth = -500;
  std::string mytxt = "hello world";  // '#' breaks the line
  double alpha = 1;
  double scale = 1;

  void on_create() override;
  // One step of the fade; the 50th removes the text.
  void on_timer_0() override;
  void on_draw() override;
  void dump_fields(engine::StateWriter& out) const override;
};

class Text_obj : public Text_par {
  ENGINE_CLASS(Text_obj, Text_par)
};

}  // namespace flarnwick
