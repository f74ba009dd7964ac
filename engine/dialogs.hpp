// The text-input dialog and message boxes, drawn by the engine over the game.
//
// Frames go on while a dialog is open; its answer reaches every instance as an asynchronous dialog
// result. In a window the player types and presses OK or Cancel (or Enter and Escape); headless runs
// answer from the input script, and message boxes there only go to the debug log.
#pragma once

#include <deque>
#include <string>

namespace engine {

class Game;

class Dialogs {
 public:
  static constexpr std::size_t kMaxInput = 64;  // characters a player can type into the dialog

  explicit Dialogs(Game& game) : game_(game) {}
  // In the browser, turning interactive on also shows, once, that the browser keeps nothing.
  void set_interactive(bool on);
  bool interactive() const { return interactive_; }

  int open_text(const std::string& prompt, const std::string& default_text);
  void message(const std::string& text);
  // Is anything shown that takes the pointer and the keys away from the game?
  bool open() const { return !texts_.empty() || (interactive_ && !messages_.empty()); }
  bool text_open() const { return !texts_.empty(); }
  const std::string& prompt() const;
  const std::string& typed() const;

  // Answers the oldest open text dialog (scripted answers, and the OK and Cancel buttons).
  void answer(bool ok, const std::string& text);
  void on_text(const std::string& utf8);
  void on_key(int key);  // 13 Enter, 27 Escape, 8 Backspace
  void on_press(double window_x, double window_y);
  void draw();

 private:
  struct Text {
    int id;
    std::string prompt;
    std::string typed;
  };
  struct Layout {
    double x, y, w, h;        // the panel
    double ok_x, cancel_x;    // button left edges
    double button_y, button_w, button_h;
  };
  Layout layout() const;
  void dismiss_message();

  Game& game_;
  bool interactive_ = false;
  int next_id_ = 1;
  std::deque<Text> texts_;
  std::deque<std::string> messages_;
};

}  // namespace engine
