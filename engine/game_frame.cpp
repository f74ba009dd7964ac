/*
 * Advances the game by one frame and handles the input, events, timers and animation belonging to
 * it. Input and async events are queued as they arrive and taken up at fixed points in run_frame,
 * so handlers run in a set order. Movement follows the step handlers and precedes collisions;
 * drawing comes after animation. Room changes and the freeing of removed instances wait for
 * end_of_frame, which keeps instance pointers valid throughout the phases.
 */
#include <algorithm>
#include <cmath>

#include "engine/dialogs.hpp"
#include "engine/game.hpp"
#include "engine/game_internal.hpp"
#include "engine/particles.hpp"

namespace engine {

// ---------------------------------------------------------------- the frame

void Game::run_frame() {
  if (!started_) start();
  if (ended_) return;
  ++frame_;
  // The room clock moves before run_timers. A timer set for 1 frame during a step at clock 10 is
  // due at 11 and fires in the next frame.
  ++current().clock;
  apply_input();
  for (Overlay* overlay : overlays_) overlay->update(*this);
  deliver_async();
  run_timers();
  run_input();
  each_where([](const ClassInfo& c) { return c.has_step; }, [](Instance& i) { i.on_step(); });
  each([](Instance& i) {
    i.x += i.hspeed;
    i.y += i.vspeed;
  });
  run_collisions();
  each_where([](const ClassInfo& c) { return c.has_end_step; },
             [](Instance& i) { i.on_end_step(); });
  run_animation();
  run_draw();
  // Audio advances by the nominal frame length, not by measured time; max guards against a
  // division by zero.
  audio().update(1.0 / std::max(1, room_speed()));
  end_of_frame();
}

void Game::apply_input() {
  // pressed and released last a single frame, while held carries over until a release.
  pointer_.pressed = false;
  pointer_.released = false;
  keys_pressed_.clear();
  while (!pending_input_.empty()) {
    InputEvent e = std::move(pending_input_.front());
    pending_input_.pop_front();
    using K = InputEvent::Kind;
    // Asked again for each event, because an earlier one in the same queue may have opened or
    // closed a dialog.
    bool to_dialog = dialogs_->open();
    switch (e.kind) {
      case K::press:
        pointer_.window_x = e.x;
        pointer_.window_y = e.y;
        if (to_dialog) {
          // A press taken by a dialog or overlay does not set held, so its release is ignored
          // below as well.
          dialogs_->on_press(e.x, e.y);
        } else if (std::any_of(overlays_.begin(), overlays_.end(),
                               [&](Overlay* o) { return o->take_press(*this, e.x, e.y); })) {
          // The press belongs to what is shown over the game.
        } else {
          pointer_.held = true;
          pointer_.pressed = true;
        }
        break;
      case K::move:
        pointer_.window_x = e.x;
        pointer_.window_y = e.y;
        break;
      case K::release:
        pointer_.window_x = e.x;
        pointer_.window_y = e.y;
        if (pointer_.held) {
          pointer_.held = false;
          pointer_.released = true;
        }
        break;
      case K::key:
        if (to_dialog) {
          dialogs_->on_key(e.key);
        } else {
          keys_pressed_.push_back(e.key);
        }
        break;
      case K::text:
        if (to_dialog) dialogs_->on_text(e.text);
        break;
      case K::dialog_ok:
        dialogs_->answer(true, e.text);
        break;
      case K::dialog_cancel:
        dialogs_->answer(false, "");
        break;
      case K::resize:
        backend_->resize_window(*this, int(e.x), int(e.y));
        break;
      case K::quit:
        end_game();
        break;
    }
  }
}

// Only a flag is kept, so several resizes between two deliveries lead to one on_window_resize.
void Game::window_resized() { resize_pending_ = true; }

void Game::post_async(AsyncKind kind, AsyncEvent event) {
  pending_async_.emplace_back(kind, std::move(event));
}

void Game::deliver_async() {
  if (resize_pending_) {
    resize_pending_ = false;
    each([](Instance& i) { i.on_window_resize(); });
  }
  // The queue is emptied before any handler runs, so an event posted by a handler waits for the
  // next frame.
  auto events = std::move(pending_async_);
  pending_async_.clear();
  for (const auto& [kind, event] : events) {
    each([&, kind = kind, &event = event](Instance& i) {
      switch (kind) {
        case AsyncKind::dialog:
          i.on_async_dialog(event);
          break;
        case AsyncKind::social:
          i.on_async_social(event);
          break;
        case AsyncKind::network:
          i.on_async_network(event);
          break;
      }
    });
  }
}

void Game::run_timers() {
  each_where([](const ClassInfo& c) { return c.has_timers; },
             [this](Instance& i) {
               std::int64_t now = clock_of(i);
               // A timer handler may remove its own instance, and the remaining timers must then
               // stay silent.
               for (int t = 0; t < 7 && i.alive_; ++t) {
                 // Due times are compared for equality; a disarmed timer holds -1, which the clock
                 // does not reach.
                 if (i.timer_due_[t] == now) i.fire_timer(t);
               }
             });
}

bool Game::key_pressed(int key) const {
  return std::find(keys_pressed_.begin(), keys_pressed_.end(), key) != keys_pressed_.end();
}

// Fits the view into the window at its own proportions and centres it. A 320x240 view in a
// 1280x720 window scales by min(4, 3) = 3, giving a port of 960x720 at x = 160, y = 0.
Rect Game::view_port() const {
  const View& v = room().view;
  double ww = window_width(), wh = window_height();
  double scale = std::min(ww / v.w, wh / v.h);
  double w = v.w * scale, h = v.h * scale;
  return Rect{(ww - w) / 2, (wh - h) / 2, w, h};
}

int Game::gui_width() const { return std::max(1, int(std::lround(view_port().w))); }
int Game::gui_height() const { return std::max(1, int(std::lround(view_port().h))); }

// Relative to the port, so it is negative when the pointer is in the bar to its left.
double Game::pointer_gui_x() const { return pointer_.window_x - view_port().x; }
double Game::pointer_gui_y() const { return pointer_.window_y - view_port().y; }

// Inverts the view_port mapping. With that 320-wide view at x = 0, window x 640 gives (640 - 160)
// * 320 / 960 = 160, the middle of the view.
double Game::pointer_room_x() const {
  Rect port = view_port();
  const View& v = room().view;
  return v.x + (pointer_.window_x - port.x) * v.w / port.w;
}

double Game::pointer_room_y() const {
  Rect port = view_port();
  const View& v = room().view;
  return v.y + (pointer_.window_y - port.y) * v.h / port.h;
}

void Game::run_input() {
  for (int key : keys_pressed_) {
    each([key](Instance& i) { i.on_key_press(key); });
  }
  // Taken once after the key handlers, so all pointer handlers of this frame are tested against
  // the same point.
  double px = pointer_room_x(), py = pointer_room_y();
  auto takes_input = [](const ClassInfo& c) { return c.has_input; };
  auto under_pointer = [&](Instance& i) {
    return i.sprite_index && i.sprite_area().contains(px, py);
  };
  if (pointer_.pressed) {
    each_where(takes_input, [&](Instance& i) {
      if (under_pointer(i)) i.on_press();
    });
  }
  if (pointer_.released) {
    each_where(takes_input, [&](Instance& i) {
      if (under_pointer(i)) i.on_release();
    });
    // Goes to all input-taking instances, wherever the pointer is, after those under it had
    // on_release.
    each_where(takes_input, [](Instance& i) { i.on_global_release(); });
  }
  if (pointer_.held) {
    each_where(takes_input, [](Instance& i) { i.on_global_hold(); });
  }
}
void Game::run_animation() {
  each([](Instance& i) {
    if (!i.sprite_index || i.image_speed == 0) return;
    i.image_index += i.image_speed;
    double frames = i.sprite_index->frames;
    // Keeps the fraction: with 4 frames, 5.5 becomes 1.5, and below zero -0.5 becomes 3.5.
    if (i.image_index >= frames) i.image_index -= frames * std::floor(i.image_index / frames);
    if (i.image_index < 0) i.image_index += frames * std::ceil(-i.image_index / frames);
  });
  RoomState& r = current();
  for (std::size_t k = 0; k < r.background_offset.size(); ++k) {
    r.background_offset[k] += r.background_speed[k];
  }
  particles_->update(current_room_);
}

}  // namespace engine
