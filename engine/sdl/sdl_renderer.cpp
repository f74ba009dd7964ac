// The SDL renderer's canvases and frame: the window's target texture or the offscreen surface, the
// world canvas of an enlarged offscreen view, layer mapping and clipping, shapes, and reading the
// canvas back. Sprites and tiles are drawn in sdl_renderer_sprites.cpp, texts in
// sdl_renderer_text.cpp.
#include "engine/sdl/sdl_renderer.hpp"

#include <SDL_image.h>

#include <algorithm>
#include <cmath>

#include "engine/sdl/png_file.hpp"
#include "engine/sdl/sdl_colour.hpp"

namespace engine {

namespace {

// Saves an ARGB8888 surface as a PNG file; on failure says why in error.
bool save_surface_png(SDL_Surface* surface, const std::string& path, std::string& error) {
#ifdef __EMSCRIPTEN__
  // IMG_SavePNG returns 0 on success, the reverse of this function's result.
  if (IMG_SavePNG(surface, path.c_str()) == 0) return true;
  error = IMG_GetError();
  return false;
#else
  // SDL's pitch is in bytes while the writer's stride counts pixels, hence the division by the
  // four bytes of a pixel: a pitch of 5120 is a stride of 1280.
  return write_rgb_png(path, surface->w, surface->h,
                       static_cast<const std::uint32_t*>(surface->pixels),
                       std::size_t(surface->pitch) / 4, error);
#endif
}

}  // namespace

// Takes ownership of the renderer and surface, which the destructor frees. A surface marks the
// renderer as offscreen. The size starts at 0 so that make_canvas sees a change and builds the
// real canvas, and the font is loaded after it because an offscreen canvas brings a new renderer
// with it.
SdlRenderer::SdlRenderer(SDL_Renderer* renderer, SDL_Surface* surface, bool presents,
                         const std::filesystem::path& asset_dir, int width, int height,
                         MediaLog log)
    : renderer_(renderer),
      surface_(surface),
      presents_(presents),
      offscreen_(surface != nullptr),
      assets_(asset_dir),
      log_(std::move(log)),
      width_(0),
      height_(0) {
  make_canvas(std::max(1, width), std::max(1, height));
  load_font();
}

// The order matters: SDL frees a renderer's textures along with it, so they are destroyed first,
// and the surface goes last because the software renderer draws into it.
SdlRenderer::~SdlRenderer() {
  drop_textures();
  if (canvas_) SDL_DestroyTexture(canvas_);
  if (font_) TTF_CloseFont(font_);
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (surface_) SDL_FreeSurface(surface_);
}

// Frees everything the world canvas owns. If a frame is still drawing on it, the canvases are
// swapped back first, so that world_ and the parked sprite textures hold the world's resources and
// not the window's.
void SdlRenderer::drop_world_canvas() {
  if (in_world_canvas_) {
    swap_canvases();
    in_world_canvas_ = false;
    transform_ = window_transform_;
  }
  // The parked textures belong to the world renderer and must go before it does; the sprites and
  // their window textures stay loaded.
  for (auto& [name, sprite] : sprites_) {
    if (sprite.parked) SDL_DestroyTexture(sprite.parked);
    sprite.parked = nullptr;
  }
  for (auto& [key, texture] : world_.scaled) SDL_DestroyTexture(texture);
  world_.scaled.clear();
  if (world_.white) SDL_DestroyTexture(world_.white);
  if (world_.atlas) SDL_DestroyTexture(world_.atlas);
  if (world_.renderer) SDL_DestroyRenderer(world_.renderer);
  if (world_.surface) SDL_FreeSurface(world_.surface);
  world_ = WorldCanvas{};
}

// Exchanges the active canvas with the parked one, so the drawing code can use renderer_, scaled_
// and sprite.texture without knowing which canvas is current. It is its own inverse: a second call
// restores the first state. A texture works only with the renderer that made it, so each cache
// moves along with its renderer.
void SdlRenderer::swap_canvases() {
  std::swap(renderer_, world_.renderer);
  std::swap(surface_, world_.surface);
  std::swap(width_, world_.width);
  std::swap(height_, world_.height);
  std::swap(scaled_, world_.scaled);
  std::swap(white_, world_.white);
  std::swap(atlas_, world_.atlas);
  for (auto& [name, sprite] : sprites_) std::swap(sprite.texture, sprite.parked);
  // The clip belongs to the renderer just left. Clearing both the flag and the new renderer's clip
  // keeps them in agreement, which clip_for relies on.
  clipped_ = false;
  SDL_RenderSetClipRect(renderer_, nullptr);
}

// Tries to set up drawing the world at its own size, to be scaled up once by finish_world_canvas.
// True means the canvas is active and cleared; false leaves the window's canvas current, and
// begin_frame clears that instead.
bool SdlRenderer::start_world_canvas(const Rect& view, const Rect& port, int window_width,
                                     int window_height, Colour clear) {
  // Only a port that fills the window and shows the world enlarged gains from it; bars and
  // reduced views keep the direct path.
  bool fills = std::fabs(port.x) < 0.5 && std::fabs(port.y) < 0.5 &&
               std::fabs(port.w - window_width) < 0.5 && std::fabs(port.h - window_height) < 0.5;
  // A 320x180 view filling a 1280x720 window gets a 320x180 canvas. The view must be smaller than
  // the window in both directions, so one 1280 wide in that window is drawn directly.
  int w = int(std::lround(view.w)), h = int(std::lround(view.h));
  if (!offscreen_ || !fills || w < 1 || h < 1 || w >= window_width || h >= window_height) {
    if (world_.renderer) drop_world_canvas();  // the window changed: give the memory back
    return false;
  }
  // A canvas of the same size is kept from frame to frame, together with the textures made for it.
  if (!world_.surface || world_.width != w || world_.height != h) {
    drop_world_canvas();
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Renderer* renderer = surface ? SDL_CreateSoftwareRenderer(surface) : nullptr;
    if (!renderer) {
      if (surface) SDL_FreeSurface(surface);
      return false;
    }
    world_.renderer = renderer;
    world_.surface = surface;
    world_.width = w;
    world_.height = h;
  }
  // Saved before transform_ is replaced below; finish_world_canvas and drop_world_canvas put it
  // back.
  window_transform_ = transform_;
  swap_canvases();
  in_world_canvas_ = true;
  // The port becomes the small canvas itself, so a view of whole-number size is drawn at one world
  // unit to a pixel.
  transform_ = ViewTransform{view, Rect{0, 0, double(w), double(h)}};
  SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
  SDL_SetRenderDrawColor(renderer_, Uint8(colour_red(clear)), Uint8(colour_green(clear)),
                         Uint8(colour_blue(clear)), 255);
  SDL_RenderClear(renderer_);
  return true;
}

void SdlRenderer::finish_world_canvas() {
  if (!in_world_canvas_) return;
  // SDL may still hold queued drawing commands. soft_scale reads the surface's memory directly, so
  // they must be carried out first.
  SDL_RenderFlush(renderer_);
  // Taken before the swap, after which surface_ is the window's surface, the target of the
  // scaling.
  SDL_Surface* world = surface_;
  swap_canvases();
  in_world_canvas_ = false;
  transform_ = window_transform_;
  SoftTarget target{static_cast<std::uint32_t*>(surface_->pixels), surface_->pitch / 4, surface_->w,
                    surface_->h};
  soft_scale(static_cast<const std::uint32_t*>(world->pixels), world->w, world->h, world->pitch / 4,
             target);
}

// Empties every cache tied to the renderer or the atlas. The world canvas goes first, which also
// swaps the window's textures back into the fields freed below. The font stays open, but its
// glyphs are gone until load_font runs again.
void SdlRenderer::drop_textures() {
  drop_world_canvas();
  if (atlas_pixels_) SDL_FreeSurface(atlas_pixels_);
  atlas_pixels_ = nullptr;
  atlas_image_ = SoftImage{};
  scaled_glyphs_.clear();
  for (auto& [key, texture] : scaled_) SDL_DestroyTexture(texture);
  scaled_.clear();
  soft_scaled_.clear();
  for (auto& [name, sprite] : sprites_) {
    if (sprite.texture) SDL_DestroyTexture(sprite.texture);
    if (sprite.pixels) SDL_FreeSurface(sprite.pixels);
  }
  sprites_.clear();
  if (white_) SDL_DestroyTexture(white_);
  white_ = nullptr;
  if (atlas_) SDL_DestroyTexture(atlas_);
  atlas_ = nullptr;
  glyphs_.clear();
}

// Replaces the offscreen surface and its renderer. Both new objects are made before anything old
// is freed, so a failure leaves the previous canvas, its size and its textures usable.
void SdlRenderer::make_surface_canvas(int width, int height) {
  SDL_Surface* surface =
      SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
  SDL_Renderer* renderer = surface ? SDL_CreateSoftwareRenderer(surface) : nullptr;
  if (!renderer) {
    note(std::string("cannot make the drawing canvas: ") + SDL_GetError());
    if (surface) SDL_FreeSurface(surface);
    return;  // the old canvas stays
  }
  // Read before drop_textures clears atlas_. It is false while the constructor runs, since the
  // constructor loads the font itself afterwards.
  bool had_font = atlas_ != nullptr;
  drop_textures();
  SDL_DestroyRenderer(renderer_);
  SDL_FreeSurface(surface_);
  renderer_ = renderer;
  surface_ = surface;
  width_ = width;
  height_ = height;
  SDL_FillRect(surface_, nullptr, SDL_MapRGBA(surface_->format, 0, 0, 0, 255));
  if (had_font) {
    if (font_) TTF_CloseFont(font_);
    font_ = nullptr;
    load_font();
  }
}

void SdlRenderer::note(const std::string& message) const {
  if (log_) {
    log_(message);
  } else {
    // The message is passed as an argument, not as the format, so a percent sign in a path prints
    // as it is.
    SDL_Log("%s", message.c_str());
  }
}

// Makes the canvas match the window size and does nothing when it already does. An offscreen
// canvas is a surface with its own renderer; a window's is a target texture, so resizing it keeps
// the renderer and the loaded sprites.
void SdlRenderer::make_canvas(int width, int height) {
  if (offscreen_) {
    if (width != width_ || height != height_) make_surface_canvas(width, height);
    return;
  }
  if (canvas_ && width == width_ && height == height_) return;
  if (canvas_) SDL_DestroyTexture(canvas_);
  canvas_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, width,
                              height);
  if (!canvas_) note(std::string("cannot make the drawing canvas: ") + SDL_GetError());
  // The size is recorded even if the texture could not be made; with canvas_ null the early return
  // above is not taken, so the next frame tries again.
  width_ = width;
  height_ = height;
  // A new texture's contents are undefined, so it is cleared to black before use.
  SDL_SetRenderTarget(renderer_, canvas_);
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  SDL_SetRenderTarget(renderer_, nullptr);
}

// The order is fixed: an unfinished world canvas is swapped out before make_canvas compares sizes,
// because width_ and height_ are swapped too, and transform_ is set before start_world_canvas
// saves it.
void SdlRenderer::begin_frame(const Rect& view, const Rect& port, int window_width,
                              int window_height, Colour clear) {
  finish_world_canvas();  // a frame left unfinished
  make_canvas(std::max(1, window_width), std::max(1, window_height));
  transform_ = ViewTransform{view, port};
  SDL_SetRenderTarget(renderer_, canvas_);
  SDL_RenderSetClipRect(renderer_, nullptr);
  clipped_ = false;
  in_frame_ = true;
  // The scaled world covers the whole window: only the direct path needs the window cleared.
  if (start_world_canvas(view, port, window_width, window_height, clear)) return;
  SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
  // The view's place starts in the room's colour; bars beside or above and below it are black.
  SDL_Rect r = port_rect();
  // A 960x720 port at x 160 in a 1280x720 window leaves bars, so the window is cleared to black
  // and only the port is filled with the room's colour. Without bars one clear is enough.
  bool bars = r.x > 0 || r.y > 0 || r.x + r.w < width_ || r.y + r.h < height_;
  if (bars) {
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
  }
  SDL_SetRenderDrawColor(renderer_, Uint8(colour_red(clear)), Uint8(colour_green(clear)),
                         Uint8(colour_blue(clear)), 255);
  if (bars) {
    SDL_RenderFillRect(renderer_, &r);
  } else {
    SDL_RenderClear(renderer_);
  }
}

void SdlRenderer::end_frame() {
  // Needed when the frame drew nothing but world calls, since then no GUI or overlay call has
  // triggered the scaling.
  finish_world_canvas();
  // Cleared before present_again, which refuses to run inside a frame.
  in_frame_ = false;
  SDL_RenderSetClipRect(renderer_, nullptr);
  clipped_ = false;
  SDL_SetRenderTarget(renderer_, nullptr);
  if (offscreen_) SDL_RenderFlush(renderer_);
  if (presents_) present_again();
}

// Shows the finished canvas again without drawing a new frame. The time recorded covers
// SDL_RenderPresent alone, in microseconds: 166,000 ticks of a 10 MHz counter give 16,600.
void SdlRenderer::present_again() {
  if (!presents_ || !canvas_ || in_frame_) return;
  SDL_SetRenderTarget(renderer_, nullptr);
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  SDL_RenderCopy(renderer_, canvas_, nullptr, nullptr);
  Uint64 before = SDL_GetPerformanceCounter();
  SDL_RenderPresent(renderer_);
  present_micros_ = std::int64_t((SDL_GetPerformanceCounter() - before) * 1000000.0 /
                                 double(SDL_GetPerformanceFrequency()));
}

double SdlRenderer::layer_scale_x(const DrawCall& call) const {
  return call.layer == Layer::world ? transform_.scale_x() : 1;
}

double SdlRenderer::layer_scale_y(const DrawCall& call) const {
  return call.layer == Layer::world ? transform_.scale_y() : 1;
}

// The GUI layer's pixels are window pixels counted from the port's corner; the overlay's are the
// window's own.
SDL_FPoint SdlRenderer::map(const DrawCall& call, double x, double y) const {
  // With the port's corner at (160, 0), GUI point (10, 20) lands on (170, 20), while the same
  // overlay point stays at (10, 20).
  if (call.layer == Layer::gui) {
    return SDL_FPoint{float(x + transform_.port.x), float(y + transform_.port.y)};
  }
  if (call.layer != Layer::world) return SDL_FPoint{float(x), float(y)};
  return SDL_FPoint{float(transform_.to_window_x(x)), float(transform_.to_window_y(y))};
}

// Rounds outward so that partly covered edge pixels are included. The far edge is rounded, not the
// width: x 10.6 and width 100.6 end at 111.2, giving pixels 10 to 112, a width of 102.
SDL_Rect SdlRenderer::port_rect() const {
  const Rect& p = transform_.port;
  int x1 = int(std::floor(p.x)), y1 = int(std::floor(p.y));
  int x2 = int(std::ceil(p.x + p.w)), y2 = int(std::ceil(p.y + p.h));
  return SDL_Rect{x1, y1, x2 - x1, y2 - y1};
}

// The whole world, background included, stays inside the port: what lies outside the view never
// shows, and nothing of it runs on into the bars. The GUI and overlay layers are not clipped.
void SdlRenderer::clip_for(const DrawCall& call) {
  bool clip = call.layer == Layer::world;
  // Skips the SDL call while the clip stays the same. This holds only if code that resets the
  // renderer's clip also clears clipped_.
  if (clip == clipped_) return;
  clipped_ = clip;
  if (!clip) {
    SDL_RenderSetClipRect(renderer_, nullptr);
    return;
  }
  clip_rect_ = port_rect();
  SDL_RenderSetClipRect(renderer_, &clip_rect_);
}

void SdlRenderer::draw(const DrawCall& call) {
  if (!in_frame_) return;
  // The first GUI or overlay call scales the world up, so that it lies beneath them. This comes
  // before clip_for, which must act on the renderer that will draw. World calls after this point
  // go straight to the window's canvas for the rest of the frame.
  if (in_world_canvas_ && call.layer != Layer::world) finish_world_canvas();
  clip_for(call);
  switch (call.kind) {
    case DrawCall::Kind::sprite:
      draw_sprite(call);
      break;
    case DrawCall::Kind::background:
      draw_background(call);
      break;
    case DrawCall::Kind::text:
      draw_text(call);
      break;
    case DrawCall::Kind::line:
    case DrawCall::Kind::rectangle:
    case DrawCall::Kind::gradient:
      draw_shape(call);
      break;
  }
}

void SdlRenderer::set_draw_colour(Colour c, double alpha, Blend blend) {
  SDL_SetRenderDrawBlendMode(renderer_, sdl_blend(blend));
  SDL_SetRenderDrawColor(renderer_, Uint8(colour_red(c)), Uint8(colour_green(c)),
                         Uint8(colour_blue(c)), alpha_byte(alpha));
}

void SdlRenderer::draw_shape(const DrawCall& call) {
  if (call.alpha <= 0) return;
  SDL_FPoint a = map(call, call.x, call.y), b = map(call, call.x2, call.y2);
  if (call.kind == DrawCall::Kind::line) {
    set_draw_colour(call.colour, call.alpha, call.blend);
    SDL_RenderDrawLineF(renderer_, a.x, a.y, b.x, b.y);
    return;
  }
  // The two corners may come in either order: x 50 and x2 20 give a left edge of 20 and a width of
  // 30. A gradient's first colour therefore lands on the upper edge either way.
  SDL_FRect r{std::min(a.x, b.x), std::min(a.y, b.y), std::fabs(b.x - a.x), std::fabs(b.y - a.y)};
  if (call.kind == DrawCall::Kind::rectangle) {
    set_draw_colour(call.colour, call.alpha, call.blend);
    if (call.outline) {
      SDL_RenderDrawRectF(renderer_, &r);
    } else {
      SDL_RenderFillRectF(renderer_, &r);
    }
    return;
  }
  // A gradient: top edge in the first colour, bottom edge in the second.
  SDL_SetRenderDrawBlendMode(renderer_, sdl_blend(call.blend));
  Uint8 alpha = alpha_byte(call.alpha);
  auto colour = [alpha](Colour c) {
    return SDL_Color{Uint8(colour_red(c)), Uint8(colour_green(c)), Uint8(colour_blue(c)), alpha};
  };
  SDL_Color top = colour(call.colour), bottom = colour(call.colour2);
  // Corners run clockwise from the top left. The texture coordinates are unused because no texture
  // is drawn.
  SDL_Vertex v[4] = {
      {{r.x, r.y}, top, {0, 0}},
      {{r.x + r.w, r.y}, top, {0, 0}},
      {{r.x + r.w, r.y + r.h}, bottom, {0, 0}},
      {{r.x, r.y + r.h}, bottom, {0, 0}},
  };
  // Two triangles share the diagonal from corner 0 to corner 2; SDL blends the corner colours
  // across them.
  const int indices[6] = {0, 1, 2, 0, 2, 3};
  SDL_RenderGeometry(renderer_, nullptr, v, 4, indices, 6);
}

// Reads the canvas back through the renderer, which serves both the window's texture and the
// offscreen surface. The previous render target is restored, so the call does not redirect later
// drawing.
bool SdlRenderer::save_png(const std::string& path) {
  if (!has_canvas()) return false;
  SDL_Surface* shot =
      SDL_CreateRGBSurfaceWithFormat(0, width_, height_, 32, SDL_PIXELFORMAT_ARGB8888);
  if (!shot) return false;
  SDL_Texture* previous = SDL_GetRenderTarget(renderer_);
  SDL_SetRenderTarget(renderer_, canvas_);
  bool ok = SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_ARGB8888, shot->pixels,
                                 shot->pitch) == 0;
  SDL_SetRenderTarget(renderer_, previous);
  if (ok) {
    // The screen is opaque: the saved picture is too.
    for (int y = 0; y < height_; ++y) {
      // The pitch is in bytes and rows may be padded, so the row is found with a byte pointer.
      auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(shot->pixels) + y * shot->pitch);
      // Sets only the alpha: 0x80102030 becomes 0xFF102030.
      for (int x = 0; x < width_; ++x) row[x] |= 0xFF000000u;
    }
    std::string error;
    ok = save_surface_png(shot, path, error);
    if (!ok) note("cannot save " + path + ": " + error);
  }
  SDL_FreeSurface(shot);
  return ok;
}

// Returns -1 for a failed read as well as for a point outside the canvas. The alpha is dropped:
// 0xFF204060 gives red 0x20, green 0x40 and blue 0x60.
Colour SdlRenderer::pixel(int x, int y) const {
  if (!has_canvas() || x < 0 || y < 0 || x >= width_ || y >= height_) return -1;
  Uint32 value = 0;
  SDL_Rect r{x, y, 1, 1};
  SDL_Texture* previous = SDL_GetRenderTarget(renderer_);
  SDL_SetRenderTarget(renderer_, canvas_);
  int result = SDL_RenderReadPixels(renderer_, &r, SDL_PIXELFORMAT_ARGB8888, &value, 4);
  SDL_SetRenderTarget(renderer_, previous);
  if (result != 0) return -1;
  return make_colour(int((value >> 16) & 0xFF), int((value >> 8) & 0xFF), int(value & 0xFF));
}

bool save_argb_png(const std::filesystem::path& path, int width, int height,
                   const std::vector<std::uint32_t>& pixels) {
  // The size must match exactly, as the copy below indexes pixels without further checks.
  // Multiplying as size_t keeps large dimensions from overflowing int.
  if (width < 1 || height < 1 || pixels.size() != std::size_t(width) * std::size_t(height)) {
    return false;
  }
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
  if (!s) return false;
  for (int y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(s->pixels) + y * s->pitch);
    // The alpha is copied unchanged, unlike in save_png, so generated images can be transparent.
    for (int x = 0; x < width; ++x) row[x] = pixels[std::size_t(y) * width + x];
  }
  bool ok = IMG_SavePNG(s, path.string().c_str()) == 0;
  SDL_FreeSurface(s);
  return ok;
}

std::unique_ptr<CanvasRenderer> make_software_renderer(const std::filesystem::path& asset_dir,
                                                       int width, int height, MediaLog log) {
  // The software renderer draws on a surface and needs no video device; the surface is the canvas
  // and follows the window size (made at its real size as the renderer starts).
  SDL_Surface* backing = SDL_CreateRGBSurfaceWithFormat(0, 1, 1, 32, SDL_PIXELFORMAT_ARGB8888);
  if (!backing) {
    if (log) log(std::string("cannot make an offscreen surface: ") + SDL_GetError());
    return nullptr;
  }
  // SDL reads this hint when a texture is created, so it is set before the renderer makes its
  // first one.
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
  SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(backing);
  if (!renderer) {
    if (log) log(std::string("cannot make the software renderer: ") + SDL_GetError());
    SDL_FreeSurface(backing);
    return nullptr;
  }
  // From here the SdlRenderer owns both objects. Its constructor swaps the 1x1 surface for one of
  // the requested size, and presents is false because there is no window to show.
  return std::make_unique<SdlRenderer>(renderer, backing, false, asset_dir, width, height,
                                       std::move(log));
}

}  // namespace engine
