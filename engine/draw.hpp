// What the game asks to be drawn: one record per draw call, kept for tests and handed to a renderer.
#pragma once

#include <string>
#include <vector>

#include "engine/assets.hpp"
#include "engine/math.hpp"

namespace engine {

// world: room coordinates, seen through the view and kept inside its place in the window (the
// port); gui: pixels counted from the port's corner; overlay: the window's own pixels.
enum class Layer { world, gui, overlay };
enum class HAlign { left, centre, right };
enum class VAlign { top, middle, bottom };
enum class Blend { normal, additive };

struct DrawCall {
  enum class Kind { sprite, text, line, rectangle, gradient, background };
  Kind kind = Kind::sprite;
  Layer layer = Layer::world;
  const Sprite* sprite = nullptr;  // sprite and background calls
  int frame = 0;
  std::string text;  // text calls
  double x = 0, y = 0;    // sprite/text position; line/rectangle first corner
  double x2 = 0, y2 = 0;  // line/rectangle second corner
  double xscale = 1, yscale = 1, angle = 0;
  Colour colour = kWhite;   // tint, text, line or fill colour (gradient: top)
  Colour colour2 = kWhite;  // gradient: bottom
  double alpha = 1;
  HAlign halign = HAlign::left;
  VAlign valign = VAlign::top;
  Blend blend = Blend::normal;
  bool outline = false;  // rectangles: outline instead of fill
};

// Where the room's view lands in the window, in window pixels.
struct Rect {
  double x = 0, y = 0, w = 0, h = 0;
};

// The draw settings shared by all drawing; they persist between draws and between frames.
struct DrawState {
  bool font_set = false;  // there is one font; "no font set" draws at the default size
  Colour colour = kWhite;
  double alpha = 1;
  HAlign halign = HAlign::left;
  VAlign valign = VAlign::top;
  Blend blend = Blend::normal;
};

// A renderer turns draw calls into pixels (a window, an offscreen surface) or nothing.
class Renderer {
 public:
  virtual ~Renderer() = default;
  // view: the room's view in room coordinates; port: where it lands in the window.
  virtual void begin_frame(const Rect& view, const Rect& port, int window_width, int window_height,
                           Colour clear) = 0;
  virtual void draw(const DrawCall& call) = 0;
  virtual void end_frame() = 0;  // presents the frame
  virtual bool save_png(const std::string& path) = 0;
};

}  // namespace engine
