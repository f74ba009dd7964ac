/*
 * Splits a text into lines, then places each from the anchor: the height of the whole block sets
 * the top, and each line's own measured width sets its left edge.
 */
#include "engine/sdl/text_layout.hpp"

namespace engine {

std::vector<std::string> split_text_lines(const std::string& text) {
  // Starting with one empty line means an empty text still gives one line, and a trailing '#'
  // gives an empty last one.
  std::vector<std::string> lines(1);
  for (char c : text) {
    if (c == '#' || c == '\n') {
      lines.emplace_back();
    } else if (c != '\r') {
      lines.back() += c;
    }
  }
  return lines;
}

std::vector<TextLine> layout_text(const std::string& text, double x, double y, double xscale,
                                  double yscale, HAlign halign, VAlign valign, double line_height,
                                  const std::function<double(const std::string&)>& width_of) {
  std::vector<std::string> lines = split_text_lines(text);
  double step = line_height * yscale;
  double block = step * double(lines.size());
  // With y = 100, a step of 20 and three lines, block is 60, so middle alignment starts at 70.
  double top = valign == VAlign::top ? y : valign == VAlign::middle ? y - block / 2 : y - block;
  std::vector<TextLine> out;
  out.reserve(lines.size());
  for (std::size_t k = 0; k < lines.size(); ++k) {
    TextLine line;
    line.width = (width_of ? width_of(lines[k]) : 0) * xscale;
    line.height = step;
    line.x = halign == HAlign::left ? x : halign == HAlign::centre ? x - line.width / 2 : x - line.width;
    line.y = top + step * double(k);
    line.text = std::move(lines[k]);
    out.push_back(std::move(line));
  }
  return out;
}

}  // namespace engine
