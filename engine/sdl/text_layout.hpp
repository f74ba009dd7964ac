// Where each line of a drawn text goes: '#' breaks lines, the block is aligned as a whole on y and
// every line on its own on x. Pure arithmetic, so it is the same for every renderer and for tests.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/draw.hpp"

namespace engine {

struct TextLine {
  std::string text;
  double x = 0, y = 0;       // the line's top-left corner, before any rotation about the anchor
  double width = 0, height = 0;  // scaled; negative scales give negative extents
};

// Splits a text at each '#' (or newline); "##" gives an empty line.
std::vector<std::string> split_text_lines(const std::string& text);

// Lays out a text anchored at (x, y). `width_of` measures one line in unscaled font pixels and
// `line_height` is the unscaled distance from one line's top to the next.
std::vector<TextLine> layout_text(const std::string& text, double x, double y, double xscale,
                                  double yscale, HAlign halign, VAlign valign, double line_height,
                                  const std::function<double(const std::string&)>& width_of);

}  // namespace engine
