// The mapping between room coordinates inside the view and window pixels inside the port.
#pragma once

#include "engine/draw.hpp"

namespace engine {

struct ViewTransform {
  Rect view;  // room coordinates
  Rect port;  // window pixels

  double scale_x() const { return view.w > 0 ? port.w / view.w : 1; }
  double scale_y() const { return view.h > 0 ? port.h / view.h : 1; }
  double to_window_x(double room_x) const { return port.x + (room_x - view.x) * scale_x(); }
  double to_window_y(double room_y) const { return port.y + (room_y - view.y) * scale_y(); }
  double to_room_x(double window_x) const { return view.x + (window_x - port.x) / scale_x(); }
  double to_room_y(double window_y) const { return view.y + (window_y - port.y) / scale_y(); }
};

}  // namespace engine
