/*
 * Plays the part of an advertising network inside the game. Load requests are queued with a due
 * frame, and update() answers those that are due with a social event, as an asynchronous result
 * would arrive. The banner, interstitial and slot state set by the calls is what draw() paints and
 * take_press() tests. Each override calls the base class before its own platform check, so the
 * base sees calls on platforms without advertising too.
 */
#include "services/ads/simulated_network.hpp"

#include <algorithm>

namespace services {

using engine::Platform;

// The game is handed a pointer to this object, which the destructor takes back, so the game must
// outlive it.
SimulatedAdvertising::SimulatedAdvertising(engine::Game& game, AdSettings settings)
    : Advertising(game), settings_(settings) {
  game.add_overlay(this);
}

SimulatedAdvertising::~SimulatedAdvertising() { game_.remove_overlay(this); }

bool SimulatedAdvertising::mobile() const {
  return game_.platform() == Platform::android || game_.platform() == Platform::ios;
}

// Banner results carry a size as well, which is 0 by 0 when the load failed.
void SimulatedAdvertising::post(const std::string& type, bool loaded) {
  engine::AsyncEvent result;
  result.values["type"] = type;
  result.values["loaded"] = loaded ? 1.0 : 0.0;
  if (type == "banner_load") {
    result.values["width"] = loaded ? double(settings_.banner_width) : 0.0;
    result.values["height"] = loaded ? double(settings_.banner_height) : 0.0;
  }
  game_.post_async(engine::Game::AsyncKind::social, std::move(result));
}

void SimulatedAdvertising::banner_add(const std::string& ad_unit_id, int number) {
  Advertising::banner_add(ad_unit_id, number);
  if (!mobile()) return;
  banner_added_ = true;
  // Requested at frame 100 with a delay of 30, the answer goes out in the first update at frame
  // 130 or later.
  pending_.push_back({game_.frame() + settings_.banner_delay_frames, "banner_load"});
}

// A move before banner_add() is dropped. The banner shows once it has been both added and moved,
// without waiting for its load result.
void SimulatedAdvertising::banner_move(double x, double y) {
  Advertising::banner_move(x, y);
  if (mobile() && banner_added_) banner_at_ = {x, y};
}

// Forgetting the position keeps a banner that is added again hidden until its next move. A load
// still queued is answered all the same.
void SimulatedAdvertising::banner_remove() {
  Advertising::banner_remove();
  banner_added_ = false;
  banner_at_.reset();
}

void SimulatedAdvertising::interstitial_init(const std::string& ad_unit_id) {
  Advertising::interstitial_init(ad_unit_id);
}

void SimulatedAdvertising::interstitial_load() {
  Advertising::interstitial_load();
  if (mobile()) pending_.push_back({game_.frame() + settings_.interstitial_delay_frames, "interstitial_load"});
}

// Each successful load allows one showing; a call before the load has been answered does nothing.
void SimulatedAdvertising::interstitial_show() {
  Advertising::interstitial_show();
  if (mobile() && interstitial_ready_) {
    interstitial_ready_ = false;
    interstitial_open_ = true;
  }
}

void SimulatedAdvertising::slot_enable(double x, double y, double value) {
  Advertising::slot_enable(x, y, value);
  if (game_.platform() == Platform::win8) slot_at_ = {x, y};
}

void SimulatedAdvertising::slot_move(int slot, double x, double y) {
  Advertising::slot_move(slot, x, y);
  // A move counts only for slot 0, and only after slot_enable() has given it a place.
  if (slot == 0 && slot_at_) slot_at_ = {x, y};
}

void SimulatedAdvertising::update(engine::Game& game) {
  // Erasing moves the next entry into place k, so k advances only when the entry stays. The ready
  // flag is set before the result is posted, so that it holds by the time the game reacts.
  for (std::size_t k = 0; k < pending_.size();) {
    if (pending_[k].due_frame <= game.frame()) {
      bool loaded = !settings_.fail_loads;
      if (pending_[k].type == "interstitial_load" && loaded) interstitial_ready_ = true;
      post(pending_[k].type, loaded);
      pending_.erase(pending_.begin() + static_cast<std::ptrdiff_t>(k));
    } else {
      ++k;
    }
  }
}

// Call this only while banner_shown() is true, since it reads the position unchecked. In a window
// 960 wide for a display of 1920, a 320 pixel banner is drawn 160 wide.
engine::Rect SimulatedAdvertising::banner_rect() const {
  // Display pixels shown in the window, which stands for the device's display.
  double sx = double(game_.window_width()) / game_.display_width();
  double sy = double(game_.window_height()) / game_.display_height();
  return {banner_at_->first * sx, banner_at_->second * sy, settings_.banner_width * sx,
          settings_.banner_height * sy};
}

// The side is a twentieth of the window's width but at least 40: a window 1280 wide gives 64 at x
// 1200, one 640 wide gives 40 at x 584.
engine::Rect SimulatedAdvertising::close_rect() const {
  double w = game_.window_width();
  double size = std::max(40.0, w * 0.05);
  return {w - size - 16, 16, size, size};
}

// The drawing state is saved and put back, so the game's own font, colour and alignment survive.
// The interstitial comes last because it has to cover the banner and the slot.
void SimulatedAdvertising::draw(engine::Game& game) {
  engine::DrawState saved = game.draw_state();
  auto box = [&](const engine::Rect& r, engine::Colour fill, engine::Colour edge) {
    game.set_alpha(1);
    game.set_colour(fill);
    game.draw_rectangle(r.x, r.y, r.x + r.w, r.y + r.h);
    game.set_colour(edge);
    game.draw_rectangle(r.x, r.y, r.x + r.w, r.y + r.h, true);
  };
  auto label = [&](double x, double y, const std::string& text, double scale, engine::Colour c) {
    game.set_font();
    game.set_colour(c);
    game.set_halign(engine::HAlign::centre);
    game.set_valign(engine::VAlign::middle);
    game.draw_text(x, y, text, scale, scale);
  };
  if (banner_shown()) {
    engine::Rect r = banner_rect();
    box(r, engine::make_colour(255, 250, 220), engine::make_colour(120, 100, 40));
    label(r.x + r.w / 2, r.y + r.h / 2, "Advertisement", std::max(0.25, r.h / 80),
          engine::make_colour(90, 70, 20));
  }
  if (slot_at_) {
    // The slot is placed in GUI pixels, and the GUI layer lies on the view's place in the window.
    engine::Rect port = game.view_port();
    engine::Rect r{port.x + slot_at_->first, port.y + slot_at_->second, 300, 250};
    box(r, engine::make_colour(235, 240, 255), engine::make_colour(60, 80, 140));
    label(r.x + r.w / 2, r.y + r.h / 2, "Advertisement#(app slot)", 0.5,
          engine::make_colour(40, 60, 120));
  }
  if (interstitial_open_) {
    double w = game.window_width(), h = game.window_height();
    box({0, 0, w, h}, engine::make_colour(30, 34, 48), engine::make_colour(30, 34, 48));
    label(w / 2, h / 2 - 30, "Advertisement", std::max(0.8, w / 1280), engine::kWhite);
    label(w / 2, h / 2 + 30, "(simulated interstitial)", std::max(0.45, w / 2600),
          engine::make_colour(180, 190, 210));
    engine::Rect c = close_rect();
    box(c, engine::make_colour(220, 60, 60), engine::kWhite);
    label(c.x + c.w / 2, c.y + c.h / 2, "X", c.h / 48, engine::kWhite);
  }
  game.draw_state() = saved;
}

// True means the press belongs to an advertisement. An open interstitial takes presses anywhere,
// but only its close control ends it. Right and bottom edges lie outside the boxes.
bool SimulatedAdvertising::take_press(engine::Game&, double wx, double wy) {
  if (interstitial_open_) {
    engine::Rect c = close_rect();
    if (wx >= c.x && wx < c.x + c.w && wy >= c.y && wy < c.y + c.h) interstitial_open_ = false;
    return true;  // the card covers the whole window
  }
  if (banner_shown()) {
    engine::Rect r = banner_rect();
    return wx >= r.x && wx < r.x + r.w && wy >= r.y && wy < r.y + r.h;
  }
  return false;
}

}  // namespace services
