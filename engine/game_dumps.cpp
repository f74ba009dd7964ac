/*
 * Writes the game state and the last recorded draw pass as JSON text. StateWriter collects the
 * members of one object in call order, quoting strings through json_quote and formatting numbers
 * through json_number. dump_state nests finished objects into an outer writer with raw, while
 * dump_draws joins one object per draw call into an array. Both end their output with a newline.
 */
#include <cmath>
#include <cstdio>

#include "engine/game.hpp"

namespace engine {

// ---------------------------------------------------------------- state dumps

// Length of the well-formed UTF-8 sequence that starts at text[i], or 0 when it is not one.
static std::size_t utf8_sequence(const std::string& text, std::size_t i) {
  // Plain char may be signed, which would make the range comparisons below fail for bytes from
  // 0x80 up.
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  unsigned char lead = byte(i);
  // C0 and C1 could only start overlong forms, and F5 and above lie beyond Unicode, so they get
  // width 0, as do continuation bytes.
  std::size_t width = lead >= 0xC2 && lead <= 0xDF   ? 2
                      : lead >= 0xE0 && lead <= 0xEF ? 3
                      : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                     : 0;
  // Also rejects a sequence cut off by the end of the text, before any byte past it is read.
  if (width == 0 || i + width > text.size()) return 0;
  for (std::size_t k = 1; k < width; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
  }
  // Some leads narrow the range of the second byte. For example, ED A0 80 has well-formed
  // continuation bytes but would encode the surrogate U+D800.
  unsigned char second = byte(i + 1);
  if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second > 0x9F) ||
      (lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second > 0x8F)) {
    return 0;  // overlong, a surrogate, or beyond the last code point
  }
  return width;
}

std::string json_quote(const std::string& text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      // JSON is UTF-8: a byte that does not belong to a well-formed character becomes U+FFFD.
      std::size_t width = utf8_sequence(text, i);
      if (width == 0) {
        // Only this one byte is consumed, so scanning resumes at the next. A text ending in the
        // cut-off pair E2 82 yields two replacement characters.
        out += "\\ufffd";
      } else {
        out.append(text, i, width);
        // The loop's own increment supplies the last step over the sequence.
        i += width - 1;
      }
      continue;
    }
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20) {
          char buffer[8];
          std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
          out += buffer;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

// JSON has no infinity or NaN, so those become null. Whole numbers below 1e15 print without
// fraction or exponent, so 3.0 gives 3. Others use 17 significant digits, enough to read back the
// same double, so 0.1 gives 0.10000000000000001.
static std::string json_number(double v) {
  if (!std::isfinite(v)) return "null";
  char buffer[64];
  if (v == std::floor(v) && std::fabs(v) < 1e15) {
    std::snprintf(buffer, sizeof buffer, "%.0f", v);
  } else {
    std::snprintf(buffer, sizeof buffer, "%.17g", v);
  }
  return buffer;
}

void StateWriter::key(const std::string& name) {
  // body_ holds the members without the braces, so an empty body means this is the first member
  // and needs no comma.
  if (!body_.empty()) body_ += ",";
  body_ += json_quote(name) + ":";
}

void StateWriter::field(const std::string& name, double value) {
  key(name);
  body_ += json_number(value);
}

void StateWriter::field(const std::string& name, const std::string& value) {
  key(name);
  body_ += json_quote(value);
}

// The text is inserted as it is, so it must already be valid JSON.
void StateWriter::raw(const std::string& name, const std::string& json) {
  key(name);
  body_ += json;
}

std::string Game::dump_state() const {
  StateWriter out;
  out.field("frame", frame_);
  out.field("room", room().name);
  StateWriter window, gui, view, port, globals;
  window.field("w", window_width());
  window.field("h", window_height());
  gui.field("w", gui_width());
  gui.field("h", gui_height());
  View v = room().view;
  view.field("x", v.x);
  view.field("y", v.y);
  view.field("w", v.w);
  view.field("h", v.h);
  Rect p = view_port();
  port.field("x", p.x);
  port.field("y", p.y);
  port.field("w", p.w);
  port.field("h", p.h);
  out.raw("window", window.json());
  out.raw("gui", gui.json());
  out.raw("view", view.json());
  out.raw("port", port.json());
  dump_globals(globals);
  out.raw("globals", globals.json());
  std::string list = "[";
  bool first_item = true;
  for (Instance* i : instances()) {
    StateWriter item;
    item.field("class", i->class_name());
    item.field("id", i->id());
    item.field("x", i->x);
    item.field("y", i->y);
    item.field("depth", i->depth);
    // An instance without a sprite still gets the field, as an empty string.
    item.field("sprite", i->sprite_index ? i->sprite_index->name : std::string());
    item.field("image_index", i->image_index);
    // The instance adds its own fields after the common ones, in the same object.
    i->dump_fields(item);
    if (!first_item) list += ",";
    first_item = false;
    list += item.json();
  }
  out.raw("instances", list + "]");
  return out.json() + "\n";
}

std::string Game::dump_draws() const {
  std::string out = "[";
  bool first_item = true;
  // Both tables are indexed by enum value, so they must keep the order of the enumerators and grow
  // with them.
  static const char* kinds[] = {"sprite", "text", "line", "rectangle", "gradient", "background"};
  static const char* layers[] = {"world", "gui", "overlay"};
  for (const DrawCall& c : draw_record_) {
    StateWriter w;
    w.field("kind", kinds[int(c.kind)]);
    w.field("layer", layers[int(c.layer)]);
    if (c.sprite) w.field("sprite", c.sprite->name);
    if (c.kind == DrawCall::Kind::sprite) w.field("frame", c.frame);
    if (c.kind == DrawCall::Kind::text) w.field("text", c.text);
    w.field("x", c.x);
    w.field("y", c.y);
    // Only these kinds have a second corner or end point.
    if (c.kind == DrawCall::Kind::line || c.kind == DrawCall::Kind::rectangle ||
        c.kind == DrawCall::Kind::gradient) {
      w.field("x2", c.x2);
      w.field("y2", c.y2);
    }
    w.field("xscale", c.xscale);
    w.field("yscale", c.yscale);
    w.field("angle", c.angle);
    w.field("colour", c.colour);
    w.field("alpha", c.alpha);
    w.field("halign", int(c.halign));
    w.field("valign", int(c.valign));
    if (!first_item) out += ",";
    first_item = false;
    out += w.json();
  }
  return out + "]\n";
}

}  // namespace engine
