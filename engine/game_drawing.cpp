/*
 * Turns drawing requests into DrawCall records and runs the draw pass of a frame. The draw_*
 * helpers all end in draw_call, which stamps the current layer and passes the call to the
 * renderer, to the frame's recording, or to both. run_draw sets that layer as it goes: backgrounds
 * and depth-sorted world items first, then gui handlers, then overlays and dialogs. Colour, alpha,
 * alignment and blend come from draw_state_ where a helper takes no argument for them.
 */
#include <algorithm>
#include <cmath>

#include "engine/dialogs.hpp"
#include "engine/game.hpp"
#include "engine/game_internal.hpp"
#include "engine/particles.hpp"

namespace engine {

// ---------------------------------------------------------------- drawing

void Game::draw_call(DrawCall call) {
  // Overwrites whatever layer the caller put in the call, so the layer depends only on how far
  // run_draw has come.
  call.layer = draw_layer_;
  if (record_draws_) frame_draws_.push_back(call);
  if (Renderer* r = backend_->renderer()) r->draw(call);
}

void Game::draw_sprite(const Sprite* s, double frame, double x, double y, double xscale,
                       double yscale, double angle, Colour tint, double alpha) {
  if (!s) return;
  DrawCall call;
  call.kind = DrawCall::Kind::sprite;
  call.sprite = s;
  // The small epsilon lets an index that accumulated to just under 3 show frame 3 instead of 2.
  int f = static_cast<int>(std::floor(frame + kEpsilon));
  // Wraps in both directions. C++ keeps the sign of the dividend, so with 4 frames an index of -1
  // gives -1, then 3 after the addition; 5 gives 1.
  call.frame = ((f % s->frames) + s->frames) % s->frames;
  call.x = x;
  call.y = y;
  call.xscale = xscale;
  call.yscale = yscale;
  call.angle = angle;
  call.colour = tint;
  call.alpha = alpha;
  call.blend = draw_state_.blend;
  draw_call(call);
}

void Game::draw_sprite(const std::string& name, double frame, double x, double y, double xscale,
                       double yscale, double angle, Colour tint, double alpha) {
  draw_sprite(sprite(name), frame, x, y, xscale, yscale, angle, tint, alpha);
}

void Game::draw_text(double x, double y, const std::string& text, double xscale, double yscale,
                     double angle) {
  DrawCall call;
  call.kind = DrawCall::Kind::text;
  call.text = text;
  call.x = x;
  call.y = y;
  call.xscale = xscale;
  call.yscale = yscale;
  call.angle = angle;
  call.colour = draw_state_.colour;
  call.alpha = draw_state_.alpha;
  call.halign = draw_state_.halign;
  call.valign = draw_state_.valign;
  draw_call(call);
}

// The colour is the caller's, but the alpha still comes from draw_state_.
void Game::draw_line(double x1, double y1, double x2, double y2, Colour colour) {
  DrawCall call;
  call.kind = DrawCall::Kind::line;
  call.x = x1;
  call.y = y1;
  call.x2 = x2;
  call.y2 = y2;
  call.colour = colour;
  call.alpha = draw_state_.alpha;
  draw_call(call);
}

void Game::draw_rectangle(double x1, double y1, double x2, double y2, bool outline) {
  DrawCall call;
  call.kind = DrawCall::Kind::rectangle;
  call.x = x1;
  call.y = y1;
  call.x2 = x2;
  call.y2 = y2;
  call.colour = draw_state_.colour;
  call.alpha = draw_state_.alpha;
  call.outline = outline;
  draw_call(call);
}

void Game::draw_rectangle_gradient(double x1, double y1, double x2, double y2, Colour top,
                                   Colour bottom) {
  DrawCall call;
  call.kind = DrawCall::Kind::gradient;
  call.x = x1;
  call.y = y1;
  call.x2 = x2;
  call.y2 = y2;
  call.colour = top;
  call.colour2 = bottom;
  call.alpha = draw_state_.alpha;
  draw_call(call);
}

void Game::run_draw() {
  // Returning before frame_draws_ is cleared leaves draw_record_ with the last completed pass.
  if (!draw_enabled_ || !draw_pass_wanted_) return;
  Renderer* renderer = backend_->renderer();
  if (!renderer && !record_draws_) return;
  frame_draws_.clear();
  RoomState& r = current();
  if (renderer) {
    renderer->begin_frame(Rect{r.def->view.x, r.def->view.y, r.def->view.w, r.def->view.h},
                          view_port(), window_width(), window_height(), r.def->colour);
  }
  draw_layer_ = Layer::world;
  for (std::size_t k = 0; k < r.def->backgrounds.size(); ++k) {
    DrawCall bg;
    bg.kind = DrawCall::Kind::background;
    bg.sprite = sprite(r.def->backgrounds[k].sprite);
    // background_offset runs parallel to the room's backgrounds; enter_room fills it from the same
    // list.
    bg.x = r.background_offset[k];
    bg.y = r.def->view.y;  // backgrounds hang from the view's top edge
    if (bg.sprite) draw_call(bg);
  }
  // World draws by depth, deeper first; ties keep creation order.
  struct Item {
    // An item is either an instance or, when instance is null, a particle system.
    double depth;
    Instance* instance;
    Particles::Id system;
  };
  std::vector<Item> items;
  each([&](Instance& i) {
    if (i.class_->has_own_draw || i.sprite_index) items.push_back({i.depth, &i, -1});
  });
  for (auto [system, depth] : particles_->systems_of(current_room_)) {
    items.push_back({depth, nullptr, system});
  }
  // Instances were added before particle systems, so at equal depth the stable sort draws the
  // particles over them.
  std::stable_sort(items.begin(), items.end(),
                   [](const Item& a, const Item& b) { return a.depth > b.depth; });
  for (const Item& item : items) {
    if (item.instance) {
      // An earlier on_draw may have removed this instance. The pointer itself stays valid, since
      // compact frees instances only after the pass.
      if (item.instance->alive_) item.instance->on_draw();
    } else {
      particles_->draw(item.system, [this](DrawCall c) { draw_call(std::move(c)); });
    }
  }
  draw_layer_ = Layer::gui;
  each_where([](const ClassInfo& c) { return c.has_gui_draw; },
             [](Instance& i) { i.on_draw_gui(); });
  draw_layer_ = Layer::overlay;
  for (Overlay* overlay : overlays_) overlay->draw(*this);
  dialogs_->draw();
  // Restores the default, so a call made between passes is stamped as world.
  draw_layer_ = Layer::world;
  if (renderer) renderer->end_frame();
  if (record_draws_) draw_record_ = frame_draws_;
}

bool Game::save_screenshot(const std::string& path) {
  Renderer* r = backend_->renderer();
  return r && r->save_png(path);
}

int Game::get_string_async(const std::string& prompt, const std::string& default_text) {
  return dialogs_->open_text(prompt, default_text);
}

void Game::show_message(const std::string& text) { dialogs_->message(text); }

}  // namespace engine
