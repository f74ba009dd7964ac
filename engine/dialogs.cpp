/*
 * Keeps two first-in, first-out queues, one of text prompts and one of plain messages, and shows
 * the front entry as a panel over the game. Key, text and pointer input edit or close that front
 * entry, and a closed prompt reaches the game as an async dialog event carrying its id. While
 * interactive, a waiting message comes before the prompts in input and drawing alike, so a prompt
 * behind it cannot be typed into or closed by key or pointer.
 */
#include "engine/dialogs.hpp"

#include "engine/game.hpp"

#ifdef __EMSCRIPTEN__
#include "engine/web/browser.hpp"
#endif

namespace engine {

namespace {
constexpr int kEnter = 13;
constexpr int kEscape = 27;
constexpr int kBackspace = 8;

// Drops the last UTF-8 character of a text.
void pop_character(std::string& text) {
  while (!text.empty()) {
    unsigned char c = static_cast<unsigned char>(text.back());
    text.pop_back();
    if ((c & 0xC0) != 0x80) break;
  }
}
}  // namespace

void Dialogs::set_interactive(bool on) {
  // Set before the notice below, because message() queues only while this is true and otherwise
  // just logs.
  interactive_ = on;
#ifdef __EMSCRIPTEN__
  // The player learns before the first press that this visit's scores and options will be lost.
  if (on) {
    std::string notice = web::take_storage_notice();
    if (!notice.empty()) message(notice);
  }
#endif
}

// The returned id comes back as "id" in the event from answer(), which is how a caller matches the
// two. A prompt opened while another is waiting queues behind it.
int Dialogs::open_text(const std::string& prompt, const std::string& default_text) {
  int id = next_id_++;
  texts_.push_back(Text{id, prompt, default_text});
  game_.backend().set_text_input(true);
  game_.log("dialog " + std::to_string(id) + " opened: " + prompt);
  return id;
}

void Dialogs::message(const std::string& text) {
  game_.log("message: " + text);
  if (interactive_) messages_.push_back(text);
}

const std::string& Dialogs::prompt() const {
  static const std::string none;
  return texts_.empty() ? none : texts_.front().prompt;
}

const std::string& Dialogs::typed() const {
  static const std::string none;
  return texts_.empty() ? none : texts_.front().typed;
}

// Closes the oldest prompt only. A cancel posts status 0 with an empty result; with no prompt
// open, nothing is posted.
void Dialogs::answer(bool ok, const std::string& text) {
  if (texts_.empty()) {
    game_.log("dialog answer with no dialog open");
    return;
  }
  Text dialog = texts_.front();
  texts_.pop_front();
  // Text input stays on while further prompts wait.
  if (texts_.empty()) game_.backend().set_text_input(false);
  AsyncEvent event;
  event.values["id"] = double(dialog.id);
  event.values["status"] = ok ? 1.0 : 0.0;
  event.values["result"] = ok ? text : std::string();
  game_.post_async(Game::AsyncKind::dialog, std::move(event));
}

void Dialogs::dismiss_message() {
  if (!messages_.empty()) messages_.pop_front();
}

void Dialogs::on_text(const std::string& utf8) {
  if (!messages_.empty() && interactive_) return;
  if (texts_.empty()) return;
  std::string& typed = texts_.front().typed;
  for (char c : utf8) {
    // One control character rejects the whole piece, not just that character.
    if (static_cast<unsigned char>(c) < 0x20) return;  // no control characters
  }
  // The limit counts characters, not bytes, and a piece that would pass it is dropped whole, never
  // cut.
  if (utf8_length(typed) + utf8_length(utf8) <= kMaxInput) typed += utf8;
}

void Dialogs::on_key(int key) {
  if (interactive_ && !messages_.empty()) {
    if (key == kEnter || key == kEscape) dismiss_message();
    return;
  }
  if (texts_.empty()) return;
  if (key == kEnter) {
    answer(true, texts_.front().typed);
  } else if (key == kEscape) {
    answer(false, "");
  } else if (key == kBackspace) {
    pop_character(texts_.front().typed);
  }
}

// Shared by draw() and on_press(), so the hit areas match the picture. A 1280 by 720 window gives
// a 640 by 240 panel at (320, 240), with buttons at x 468 and 652, y 412.
Dialogs::Layout Dialogs::layout() const {
  double ww = game_.window_width(), wh = game_.window_height();
  double w = std::min(640.0, ww * 0.9), h = std::min(240.0, wh * 0.6);
  double x = (ww - w) / 2, y = (wh - h) / 2;
  double bw = std::min(160.0, w * 0.3), bh = 48;
  return Layout{x, y, w, h, x + w / 2 - bw - 12, x + w / 2 + 12, y + h - bh - 20, bw, bh};
}

void Dialogs::on_press(double wx, double wy) {
  Layout l = layout();
  auto inside = [&](double bx) {
    return wx >= bx && wx < bx + l.button_w && wy >= l.button_y && wy < l.button_y + l.button_h;
  };
  if (interactive_ && !messages_.empty()) {
    if (inside(l.x + (l.w - l.button_w) / 2)) dismiss_message();
    return;
  }
  if (texts_.empty()) return;
  if (inside(l.ok_x)) answer(true, texts_.front().typed);
  if (inside(l.cancel_x)) answer(false, "");
}

void Dialogs::draw() {
  if (!interactive_ || !open()) return;
  Layout l = layout();
  // A copy, put back at the end so that the colours, alpha and alignment set here do not leak into
  // later drawing.
  DrawState saved = game_.draw_state();
  auto rect = [&](double x1, double y1, double x2, double y2, Colour c, double a) {
    game_.set_colour(c);
    game_.set_alpha(a);
    game_.draw_rectangle(x1, y1, x2, y2);
  };
  auto button = [&](double bx, const std::string& label) {
    rect(bx, l.button_y, bx + l.button_w, l.button_y + l.button_h, make_colour(60, 140, 230), 1);
    game_.set_colour(kWhite);
    game_.set_halign(HAlign::centre);
    game_.set_valign(VAlign::middle);
    game_.draw_text(bx + l.button_w / 2, l.button_y + l.button_h / 2, label, 0.8, 0.8);
  };
  rect(0, 0, game_.window_width(), game_.window_height(), kBlack, 0.55);
  rect(l.x, l.y, l.x + l.w, l.y + l.h, make_colour(250, 246, 236), 1);
  rect(l.x, l.y, l.x + l.w, l.y + 6, make_colour(60, 140, 230), 1);
  game_.set_font();
  game_.set_alpha(1);
  game_.set_colour(make_colour(40, 40, 60));
  game_.set_halign(HAlign::centre);
  game_.set_valign(VAlign::top);
  if (!messages_.empty()) {
    game_.draw_text(l.x + l.w / 2, l.y + 36, messages_.front(), 0.7, 0.7);
    button(l.x + (l.w - l.button_w) / 2, "OK");
  } else {
    const Text& t = texts_.front();
    game_.draw_text(l.x + l.w / 2, l.y + 24, t.prompt, 0.6, 0.6);
    double bx1 = l.x + 32, by1 = l.y + 84, bx2 = l.x + l.w - 32, by2 = by1 + 56;
    rect(bx1, by1, bx2, by2, kWhite, 1);
    game_.set_colour(make_colour(60, 140, 230));
    game_.draw_rectangle(bx1, by1, bx2, by2, true);
    game_.set_colour(make_colour(20, 20, 30));
    game_.set_halign(HAlign::left);
    game_.set_valign(VAlign::middle);
    // Shown for 30 frames, hidden for 30; the bar is added to the drawn string only, never to the
    // typed text.
    bool caret = (game_.frame() / 30) % 2 == 0;
    game_.draw_text(bx1 + 12, (by1 + by2) / 2, t.typed + (caret ? "|" : ""), 0.8, 0.8);
    button(l.ok_x, "OK");
    button(l.cancel_x, "Cancel");
  }
  game_.draw_state() = saved;
}

}  // namespace engine
