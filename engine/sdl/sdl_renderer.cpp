/*
 * Draws frames of DrawCalls through SDL, either on a target texture that is then presented or,
 * offscreen, on an ARGB surface. begin_frame sets the view transform and may send the world layer
 * to a small canvas of the view's own size; draw hands each call to its painter, and the first
 * call of another layer, or end_frame, scales that canvas up to the window. Offscreen, many
 * sprites and glyphs are written straight into the surface's pixels, so SDL's queued commands must
 * be flushed first. Textures belong to the renderer that made them and are swapped and dropped
 * together with it.
 */
#include "engine/sdl/sdl_renderer.hpp"

#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/sdl/png_file.hpp"
#include "engine/sdl/text_layout.hpp"

namespace engine {

namespace {

constexpr int kFontSize = 32;
constexpr int kAtlasWidth = 1024;
constexpr int kGlyphPadding = 2;  // keeps linear filtering from bleeding between glyphs
// Tried in this order when the game's own font cannot be opened.
const char* const kFallbackFonts[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
};

// Clamped first, so the cast cannot wrap, and rounded rather than cut: 0.5 is 127.5 and gives 128.
Uint8 alpha_byte(double alpha) {
  return static_cast<Uint8>(std::lround(std::clamp(alpha, 0.0, 1.0) * 255));
}

SDL_BlendMode sdl_blend(Blend blend) {
  return blend == Blend::additive ? SDL_BLENDMODE_ADD : SDL_BLENDMODE_BLEND;
}

// Decodes UTF-8 into code points; an invalid byte stands for itself (Latin-1).
std::vector<char32_t> decode_utf8(const std::string& text) {
  std::vector<char32_t> out;
  for (std::size_t k = 0; k < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[k]);
    // The number of bytes that follow, read from the lead byte's top bits. 0xC3 is 11000011 in
    // binary and gives 1; a stray continuation byte such as 0xA9 gives -1.
    int extra = c < 0x80           ? 0
                : (c >> 5) == 0x6  ? 1
                : (c >> 4) == 0xE  ? 2
                : (c >> 3) == 0x1E ? 3
                                   : -1;
    // Keeps the lead byte's payload bits. For C3 A9 that is 3, and the loop below makes (3 << 6) |
    // 0x29 = 0xE9 of it.
    char32_t code = extra == 1 ? c & 0x1F : extra == 2 ? c & 0x0F : extra == 3 ? c & 0x07 : c;
    // A sequence cut off by the end of the text fails here, before a byte past the end is read.
    bool ok = extra >= 0 && k + std::size_t(std::max(extra, 0)) < text.size();
    for (int e = 1; ok && e <= extra; ++e) {
      unsigned char next = static_cast<unsigned char>(text[k + e]);
      if ((next & 0xC0) != 0x80) ok = false;
      code = (code << 6) | (next & 0x3F);
    }
    // A bad sequence uses up one byte only, so decoding resumes at the very next one and a valid
    // character behind it is still found.
    if (!ok || extra < 0) {
      out.push_back(c);
      ++k;
    } else {
      out.push_back(code);
      k += extra + 1;
    }
  }
  return out;
}

// The characters the glyph atlas holds: printable ASCII, Latin-1, Latin Extended-A and the common
// typographic punctuation.
std::vector<char32_t> atlas_characters() {
  std::vector<char32_t> codes;
  for (char32_t c = 32; c < 127; ++c) codes.push_back(c);
  // Starts at 160 because 127 to 159 are control characters, which have no picture.
  for (char32_t c = 160; c < 0x180; ++c) codes.push_back(c);
  for (char32_t c : {0x2013, 0x2014, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2026, 0x20AC}) {
    codes.push_back(c);
  }
  return codes;
}

// Saves an ARGB8888 surface as a PNG file; on failure says why in error.
bool save_surface_png(SDL_Surface* surface, const std::string& path, std::string& error) {
#ifdef __EMSCRIPTEN__
  if (IMG_SavePNG(surface, path.c_str()) == 0) return true;
  error = IMG_GetError();
  return false;
#else
  // The pitch counts bytes and may include padding; the writer wants the step between rows in
  // pixels of four bytes.
  return write_rgb_png(path, surface->w, surface->h,
                       static_cast<const std::uint32_t*>(surface->pixels),
                       std::size_t(surface->pitch) / 4, error);
#endif
}

}  // namespace

// Takes over the renderer and the surface, which the destructor frees; a surface means drawing
// offscreen. The size starts at 0 by 0 so that make_canvas sees a change and makes a canvas of the
// real size.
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
  // The canvas comes before the font: offscreen, a new canvas brings a new renderer, and an atlas
  // texture made by the old one would be lost with it.
  make_canvas(std::max(1, width), std::max(1, height));
  load_font();
}

// Textures go before the renderer that made them, and the renderer before the surface it draws on.
SdlRenderer::~SdlRenderer() {
  drop_textures();
  if (canvas_) SDL_DestroyTexture(canvas_);
  if (font_) TTF_CloseFont(font_);
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (surface_) SDL_FreeSurface(surface_);
}

// Frees the world canvas with everything its renderer made. If that canvas is the active one, the
// two are swapped back first; otherwise the window's renderer and textures would be destroyed in
// its place.
void SdlRenderer::drop_world_canvas() {
  if (in_world_canvas_) {
    swap_canvases();
    in_world_canvas_ = false;
    transform_ = window_transform_;
  }
  // The parked textures are now the world renderer's. Each sprite keeps its pixels, so
  // sprite_texture can make a new texture without reading the file again.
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

// Exchanges everything tied to a renderer: the renderer, its surface and size, the scaled
// textures, the white pixel, the atlas and each sprite's texture. The same call both enters and
// leaves the world canvas, so calls must come in pairs. The SoftImage caches are plain memory and
// serve both sides, so they stay. A new member that holds a texture has to be swapped here too.
void SdlRenderer::swap_canvases() {
  std::swap(renderer_, world_.renderer);
  std::swap(surface_, world_.surface);
  std::swap(width_, world_.width);
  std::swap(height_, world_.height);
  std::swap(scaled_, world_.scaled);
  std::swap(white_, world_.white);
  std::swap(atlas_, world_.atlas);
  for (auto& [name, sprite] : sprites_) std::swap(sprite.texture, sprite.parked);
  // The clip flag described the renderer just left. Both are reset for the one now active, and
  // clip_for sets the clip again at the next draw that needs it.
  clipped_ = false;
  SDL_RenderSetClipRect(renderer_, nullptr);
}

// Sends the world's draws to a surface of the view's rounded size, which finish_world_canvas
// enlarges once, instead of enlarging each sprite by itself. A view of 320 by 240 filling a window
// of 960 by 720 qualifies; a view 960 wide in that window does not. False means that the caller
// goes on with the direct path, and renderer_ and transform_ are still the window's.
bool SdlRenderer::start_world_canvas(const Rect& view, const Rect& port, int window_width,
                                     int window_height, Colour clear) {
  // Only a port that fills the window and shows the world enlarged gains from it; bars and
  // reduced views keep the direct path.
  bool fills = std::fabs(port.x) < 0.5 && std::fabs(port.y) < 0.5 &&
               std::fabs(port.w - window_width) < 0.5 && std::fabs(port.h - window_height) < 0.5;
  int w = int(std::lround(view.w)), h = int(std::lround(view.h));
  if (!offscreen_ || !fills || w < 1 || h < 1 || w >= window_width || h >= window_height) {
    if (world_.renderer) drop_world_canvas();  // the window changed: give the memory back
    return false;
  }
  // The canvas is kept from frame to frame and made anew only when the view's rounded size
  // changes.
  if (!world_.surface || world_.width != w || world_.height != h) {
    drop_world_canvas();
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Renderer* renderer = surface ? SDL_CreateSoftwareRenderer(surface) : nullptr;
    // world_ stays empty after a failure, so this frame is drawn directly and the next one tries
    // again.
    if (!renderer) {
      if (surface) SDL_FreeSurface(surface);
      return false;
    }
    world_.renderer = renderer;
    world_.surface = surface;
    world_.width = w;
    world_.height = h;
  }
  // Kept for finish_world_canvas, since the transform is replaced below by one whose port is the
  // whole small canvas.
  window_transform_ = transform_;
  swap_canvases();
  in_world_canvas_ = true;
  transform_ = ViewTransform{view, Rect{0, 0, double(w), double(h)}};
  SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
  SDL_SetRenderDrawColor(renderer_, Uint8(colour_red(clear)), Uint8(colour_green(clear)),
                         Uint8(colour_blue(clear)), 255);
  SDL_RenderClear(renderer_);
  return true;
}

// Ends the world canvas and puts its enlarged picture on the window's surface. It does nothing
// when no world canvas is active, so begin_frame, draw and end_frame can call it without asking.
void SdlRenderer::finish_world_canvas() {
  if (!in_world_canvas_) return;
  // SDL queues its drawing; the commands must reach the surface before its pixels are read below.
  SDL_RenderFlush(renderer_);
  // Taken before the swap, after which surface_ is the window's. world_ goes on owning this one.
  SDL_Surface* world = surface_;
  swap_canvases();
  in_world_canvas_ = false;
  transform_ = window_transform_;
  SoftTarget target{static_cast<std::uint32_t*>(surface_->pixels), surface_->pitch / 4, surface_->w,
                    surface_->h};
  soft_scale(static_cast<const std::uint32_t*>(world->pixels), world->w, world->h, world->pitch / 4,
             target);
}

// Forgets all that was made from the sprite files and the font, in both canvases; sprites are
// loaded again when next drawn. The font stays open, but the atlas is gone until load_font runs.
// It must be called while the renderers still exist.
void SdlRenderer::drop_textures() {
  // First, so that the textures below are the window's and no sprite has a parked one left when
  // sprites_ is cleared.
  drop_world_canvas();
  if (atlas_pixels_) SDL_FreeSurface(atlas_pixels_);
  atlas_pixels_ = nullptr;
  atlas_image_ = SoftImage{};
  // The keys of this cache hold the address of the atlas surface just freed. A later atlas could
  // get the same address and would then find the old glyphs.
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

// Offscreen the canvas is the surface the renderer was made for, so a new size needs a new pair,
// and with it new textures. The new pair is made before the old one is touched: on failure the old
// canvas, its size and its textures remain, and the next begin_frame tries again.
void SdlRenderer::make_surface_canvas(int width, int height) {
  SDL_Surface* surface =
      SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
  SDL_Renderer* renderer = surface ? SDL_CreateSoftwareRenderer(surface) : nullptr;
  if (!renderer) {
    note(std::string("cannot make the drawing canvas: ") + SDL_GetError());
    if (surface) SDL_FreeSurface(surface);
    return;  // the old canvas stays
  }
  // Read before drop_textures clears atlas_. It is false on the constructor's first call, which
  // loads the font itself afterwards.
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
    // Passed through "%s" because a percent sign in a file name would otherwise be read as a
    // format.
    SDL_Log("%s", message.c_str());
  }
}

// Makes the canvas fit the window and does nothing when the size is unchanged. With a window, the
// canvas is a target texture that keeps the last frame, so present_again can show it without
// redrawing.
void SdlRenderer::make_canvas(int width, int height) {
  if (offscreen_) {
    if (width != width_ || height != height_) make_surface_canvas(width, height);
    return;
  }
  if (canvas_ && width == width_ && height == height_) return;
  if (canvas_) SDL_DestroyTexture(canvas_);
  canvas_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, width,
                              height);
  // With canvas_ left null, the next call does not return early even at the same size, and so
  // tries again.
  if (!canvas_) note(std::string("cannot make the drawing canvas: ") + SDL_GetError());
  width_ = width;
  height_ = height;
  SDL_SetRenderTarget(renderer_, canvas_);
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  SDL_SetRenderTarget(renderer_, nullptr);
}

// Opens the font or a fallback and draws its glyphs into one atlas, with their places and advances
// in glyphs_. Drawn in white, they take on any colour through the texture's colour mod. If this
// fails, there is no atlas, glyphs_ is empty, and draw_text returns early.
void SdlRenderer::load_font() {
  if (!TTF_WasInit() && TTF_Init() != 0) {
    note(std::string("cannot start the font renderer: ") + TTF_GetError());
    return;
  }
  std::string file = assets_.font_file().string();
  font_ = TTF_OpenFont(file.c_str(), kFontSize);
  for (const char* fallback : kFallbackFonts) {
    if (font_) break;
    font_ = TTF_OpenFont(fallback, kFontSize);
    if (font_) note("font " + file + " is missing; drawing text with " + fallback);
  }
  if (!font_) {
    note("no font found; texts are not drawn");
    return;
  }
  line_height_ = TTF_FontHeight(font_);

  // Render every glyph once and pack them in rows into one atlas.
  struct Rendered {
    char32_t code;
    SDL_Surface* surface;
    int advance;
  };
  // The glyph surfaces are kept until all have a place, because the atlas's height is known only
  // then.
  std::vector<Rendered> rendered;
  SDL_Color white{255, 255, 255, 255};
  int x = 0, y = 0, row = 0;
  for (char32_t code : atlas_characters()) {
    // A character the font lacks gets no entry, and glyph() puts a question mark in its place.
    if (!TTF_GlyphIsProvided32(font_, Uint32(code))) continue;
    int minx, maxx, miny, maxy, advance;
    if (TTF_GlyphMetrics32(font_, Uint32(code), &minx, &maxx, &miny, &maxy, &advance) != 0)
      continue;
    SDL_Surface* s = TTF_RenderGlyph32_Blended(font_, Uint32(code), white);
    if (!s) continue;
    // A glyph that would cross the right edge starts a new row below the tallest glyph of this
    // one. At x = 1000 a glyph 30 wide would need 1032 of the 1024 pixels, so it goes to x = 0.
    if (x + s->w + kGlyphPadding > kAtlasWidth) {
      x = 0;
      y += row + kGlyphPadding;
      row = 0;
    }
    Glyph g;
    g.src = SDL_Rect{x, y, s->w, s->h};
    g.advance = advance;
    glyphs_[code] = g;
    x += s->w + kGlyphPadding;
    row = std::max(row, s->h);
    rendered.push_back(Rendered{code, s, advance});
  }
  int atlas_height = y + row;
  // At least one row, so the size is valid even when no glyph was rendered.
  SDL_Surface* atlas = SDL_CreateRGBSurfaceWithFormat(0, kAtlasWidth, std::max(1, atlas_height), 32,
                                                      SDL_PIXELFORMAT_ARGB8888);
  if (atlas) {
    // Transparent white rather than black: linear filtering mixes neighbouring pixels at a glyph's
    // edge, and black would give it a dark rim.
    SDL_FillRect(atlas, nullptr, SDL_MapRGBA(atlas->format, 255, 255, 255, 0));
    for (auto& r : rendered) {
      // The glyph's colour and alpha are copied as they are, not blended with the atlas.
      SDL_SetSurfaceBlendMode(r.surface, SDL_BLENDMODE_NONE);
      // A copy, since SDL_BlitSurface writes the clipped rectangle back into it.
      SDL_Rect dst = glyphs_[r.code].src;
      SDL_BlitSurface(r.surface, nullptr, atlas, &dst);
    }
    atlas_ = SDL_CreateTextureFromSurface(renderer_, atlas);
    // Offscreen the surface is kept. Scaled glyphs are made from it, and so is the atlas texture
    // of the other canvas's renderer.
    if (offscreen_ && atlas_) {
      if (atlas_pixels_) SDL_FreeSurface(atlas_pixels_);
      atlas_pixels_ = atlas;
      atlas_image_ = premultiplied(
          atlas->w, atlas->h, static_cast<const std::uint32_t*>(atlas->pixels), atlas->pitch / 4);
      scaled_glyphs_.clear();
    } else {
      SDL_FreeSurface(atlas);
    }
  }
  for (auto& r : rendered) SDL_FreeSurface(r.surface);
  if (!atlas_) {
    note(std::string("cannot make the glyph atlas: ") + SDL_GetError());
    glyphs_.clear();
  } else {
    SDL_SetTextureBlendMode(atlas_, SDL_BLENDMODE_BLEND);
  }
}

// Falls back to the question mark and returns null when the font has not even that; callers then
// skip the character.
const SdlRenderer::Glyph* SdlRenderer::glyph(char32_t code) const {
  auto it = glyphs_.find(code);
  if (it == glyphs_.end()) it = glyphs_.find(U'?');
  return it == glyphs_.end() ? nullptr : &it->second;
}

// Adds up the plain advances without kerning, the same steps by which draw_text moves its pen, so
// alignment and drawing agree.
double SdlRenderer::text_width(const std::string& line) const {
  double width = 0;
  for (char32_t code : decode_utf8(line)) {
    if (const Glyph* g = glyph(code)) width += g->advance;
  }
  return width;
}

// Loads a sprite when it is first drawn and keeps it under its name. A file that cannot be loaded
// leaves an entry without a texture, so it is tried and noted once until drop_textures, and
// draw_sprite shows the box instead.
SdlRenderer::SpriteTexture& SdlRenderer::sprite_texture(const Sprite& sprite) {
  auto it = sprites_.find(sprite.name);
  if (it != sprites_.end()) {
    SpriteTexture& t = it->second;
    // A canvas's own renderer makes its texture the first time it draws the sprite.
    if (!t.texture && t.pixels) t.texture = SDL_CreateTextureFromSurface(renderer_, t.pixels);
    return t;
  }
  SpriteTexture& t = sprites_[sprite.name];
  std::string file = assets_.sprite_file(sprite.name).string();
  SDL_Surface* surface = IMG_Load(file.c_str());
  if (!surface) {
    note("cannot load sprite " + file + ": " + IMG_GetError());
    return t;
  }
  // Frames lie side by side, so 4 frames of 32 pixels need a picture 128 wide. A smaller one is
  // still used, and the scaling code cuts its source rectangle to what is there.
  if (surface->w < sprite.frames * sprite.width || surface->h < sprite.height) {
    note("sprite " + file + " is smaller than its manifest entry");
  }
  t.texture = SDL_CreateTextureFromSurface(renderer_, surface);
  t.width = surface->w;
  t.height = surface->h;
  if (SDL_Surface* argb = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_ARGB8888, 0)) {
    if (SDL_LockSurface(argb) == 0) {
      // Holds until a pixel with an alpha below 0xFF turns up, which ends both loops. The result
      // covers the whole sheet: one clear pixel in any frame makes all frames blend.
      t.opaque = true;
      for (int y = 0; y < argb->h && t.opaque; ++y) {
        auto* row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(argb->pixels) +
                                                    y * argb->pitch);
        for (int x = 0; x < argb->w; ++x) {
          if ((row[x] >> 24) != 0xFF) {
            t.opaque = false;
            break;
          }
        }
      }
      // The own blitters work on premultiplied pixels, while scaling starts from the straight ones
      // kept in t.pixels, so offscreen a sprite has both.
      if (offscreen_) {
        t.image = premultiplied(argb->w, argb->h, static_cast<const std::uint32_t*>(argb->pixels),
                                argb->pitch / 4);
      }
      SDL_UnlockSurface(argb);
    }
    if (offscreen_) {
      // The surface passes to the sprite here and is freed by drop_textures.
      t.pixels = argb;
    } else {
      SDL_FreeSurface(argb);
    }
  }
  SDL_FreeSurface(surface);
  if (!t.texture) note("cannot make a texture of sprite " + file + ": " + SDL_GetError());
  return t;
}

// A single white pixel that can be stretched to any box and tinted to any colour. It belongs to
// the active renderer, so each canvas makes its own.
SDL_Texture* SdlRenderer::white_texture() {
  if (white_) return white_;
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 1, 1, 32, SDL_PIXELFORMAT_ARGB8888);
  if (!s) return nullptr;
  SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, 255, 255, 255, 255));
  white_ = SDL_CreateTextureFromSurface(renderer_, s);
  SDL_FreeSurface(s);
  return white_;
}

void SdlRenderer::begin_frame(const Rect& view, const Rect& port, int window_width,
                              int window_height, Colour clear) {
  finish_world_canvas();  // a frame left unfinished
  make_canvas(std::max(1, window_width), std::max(1, window_height));
  // Set after make_canvas, which may have replaced the renderer, and before start_world_canvas,
  // which saves this transform for the layers above the world.
  transform_ = ViewTransform{view, port};
  SDL_SetRenderTarget(renderer_, canvas_);
  SDL_RenderSetClipRect(renderer_, nullptr);
  clipped_ = false;
  in_frame_ = true;
  // The scaled world covers the whole window: only the direct path needs the window cleared.
  if (start_world_canvas(view, port, window_width, window_height, clear)) return;
  SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
  SDL_SetRenderDrawColor(renderer_, Uint8(colour_red(clear)), Uint8(colour_green(clear)),
                         Uint8(colour_blue(clear)), 255);
  SDL_RenderClear(renderer_);
}

void SdlRenderer::end_frame() {
  finish_world_canvas();
  // Must be cleared before present_again, which does nothing while a frame is open.
  in_frame_ = false;
  SDL_RenderSetClipRect(renderer_, nullptr);
  clipped_ = false;
  SDL_SetRenderTarget(renderer_, nullptr);
  // The surface holds the whole frame once this returns.
  if (offscreen_) SDL_RenderFlush(renderer_);
  if (presents_) present_again();
}

// Copies the finished canvas to the window and presents it. Since SDL does not promise to keep the
// back buffer after a present, the whole picture is copied each time.
void SdlRenderer::present_again() {
  if (!presents_ || !canvas_ || in_frame_) return;
  SDL_SetRenderTarget(renderer_, nullptr);
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  SDL_RenderCopy(renderer_, canvas_, nullptr, nullptr);
  // Times the present alone, which may wait for the display, and turns ticks into microseconds:
  // 50,000 ticks at 10,000,000 a second are 5,000.
  Uint64 before = SDL_GetPerformanceCounter();
  SDL_RenderPresent(renderer_);
  present_micros_ = std::int64_t((SDL_GetPerformanceCounter() - before) * 1000000.0 /
                                 double(SDL_GetPerformanceFrequency()));
}

// Sizes in the world layer follow the view's zoom. The other layers are given in window pixels, so
// their factor is 1, and map() makes the same distinction for positions.
double SdlRenderer::layer_scale_x(const DrawCall& call) const {
  return call.layer == Layer::world ? transform_.scale_x() : 1;
}

double SdlRenderer::layer_scale_y(const DrawCall& call) const {
  return call.layer == Layer::world ? transform_.scale_y() : 1;
}

SDL_FPoint SdlRenderer::map(const DrawCall& call, double x, double y) const {
  if (call.layer != Layer::world) return SDL_FPoint{float(x), float(y)};
  return SDL_FPoint{float(transform_.to_window_x(x)), float(transform_.to_window_y(y))};
}

// World draws stay inside the port, so that what lies outside the view does not show in the bars;
// the background and the GUI layers cover the whole window.
void SdlRenderer::clip_for(const DrawCall& call) {
  bool clip = call.layer == Layer::world && call.kind != DrawCall::Kind::background;
  // Calls in a row with the same need leave SDL's state alone. This relies on clipped_ being reset
  // whenever the renderer or the port changes, as begin_frame and swap_canvases do.
  if (clip == clipped_) return;
  clipped_ = clip;
  if (!clip) {
    SDL_RenderSetClipRect(renderer_, nullptr);
    return;
  }
  const Rect& p = transform_.port;
  // Rounded outwards so that partly covered edge pixels are still drawn: a port from 10.4 to 20.2
  // is clipped to 10 up to 21.
  int x1 = int(std::floor(p.x)), y1 = int(std::floor(p.y));
  int x2 = int(std::ceil(p.x + p.w)), y2 = int(std::ceil(p.y + p.h));
  SDL_Rect r{x1, y1, x2 - x1, y2 - y1};
  // Remembered for the own blitters, which write to the surface without SDL and have to clip for
  // themselves.
  clip_rect_ = r;
  SDL_RenderSetClipRect(renderer_, &r);
}

// Calls outside begin_frame and end_frame are ignored.
void SdlRenderer::draw(const DrawCall& call) {
  if (!in_frame_) return;
  // Comes before clip_for, because the swap changes the renderer and resets the clip. A world call
  // that follows one of another layer is drawn directly at window scale, on top of it.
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

// Unturned, unmirrored copies take the plain path, which is much cheaper in software.
void SdlRenderer::copy(SDL_Texture* texture, const SDL_Rect& src, const SDL_FRect& dst,
                       double clockwise_degrees, SDL_FPoint centre, int flip) {
  // The remainder makes full turns count as unturned, such as 720 or -360.
  if (flip == 0 && std::fmod(clockwise_degrees, 360.0) == 0) {
    SDL_RenderCopyF(renderer_, texture, &src, &dst);
  } else {
    SDL_RenderCopyExF(renderer_, texture, &src, &dst, clockwise_degrees, &centre,
                      static_cast<SDL_RendererFlip>(flip));
  }
}

// Tries three ways in turn: soft_sprite takes additive, turned and mirrored sprites,
// soft_plain_sprite takes the rest, and SDL draws what both decline, which includes all sprites
// when there is no surface.
void SdlRenderer::draw_sprite(const DrawCall& call) {
  if (!call.sprite || call.alpha <= 0) return;
  const Sprite& s = *call.sprite;
  SpriteTexture& t = sprite_texture(s);
  SDL_Texture* texture = t.texture;
  // A frame out of range is clamped: frame 7 of 4 frames 32 wide reads from x = 96. The inner max
  // keeps the bounds in order when a sprite has no frames.
  SDL_Rect src{std::clamp(call.frame, 0, std::max(0, s.frames - 1)) * s.width, 0, s.width,
               s.height};
  Colour tint = call.colour;
  if (!texture) {  // a missing image shows as a magenta box of the sprite's size
    texture = white_texture();
    src = SDL_Rect{0, 0, 1, 1};
    tint = make_colour(255, 0, 255);
  }
  if (!texture) return;
  double w = s.width, h = s.height;
  double sx = call.xscale * layer_scale_x(call), sy = call.yscale * layer_scale_y(call);
  // The origin stays where the instance is; a negative scale mirrors the picture about it.
  double cx = sx >= 0 ? s.origin_x * sx : (w - s.origin_x) * -sx;
  // With a height of 32, an origin at 10 and a scale of 2, the picture starts 20 pixels above the
  // instance. At a scale of -2 it starts (32 - 10) * 2 = 44 above, since the origin is now
  // measured from the mirrored side.
  double cy = sy >= 0 ? s.origin_y * sy : (h - s.origin_y) * -sy;
  SDL_FPoint p = map(call, call.x, call.y);
  SDL_FRect dst{float(p.x - cx), float(p.y - cy), float(w * std::fabs(sx)),
                float(h * std::fabs(sy))};
  SDL_FPoint centre{float(cx), float(cy)};
  // The rectangle has no negative size, so the sign of each scale becomes a flip.
  int flip = (sx < 0 ? SDL_FLIP_HORIZONTAL : 0) | (sy < 0 ? SDL_FLIP_VERTICAL : 0);
  // The comparison keeps the magenta box away from the own blitters, which would read the sprite's
  // image.
  if (texture == t.texture && soft_sprite(call, t, src, dst, centre, flip)) return;
  bool opaque = t.opaque && call.alpha >= 1 && call.blend == Blend::normal;
  if (texture == t.texture && soft_plain_sprite(call, s, t, src, dst, opaque)) return;
  // Offscreen, a scaled plain copy is a plain blit of the frame scaled once.
  if (offscreen_ && texture == t.texture && flip == 0 && std::fmod(call.angle, 360.0) == 0) {
    int dw = int(dst.w), dh = int(dst.h);
    if (dw <= 0 || dh <= 0) return;
    if (dw != src.w || dh != src.h) {
      if (SDL_Texture* scaled = scaled_texture(s, t, src, dw, dh)) {
        texture = scaled;
        src = SDL_Rect{0, 0, dw, dh};
        dst = SDL_FRect{float(int(dst.x)), float(int(dst.y)), float(dw), float(dh)};
      }
    }
  }
  // Copies without blending where nothing can show through. t.opaque describes the sprite's own
  // picture, so it says nothing about the white box.
  bool plain = t.opaque && call.alpha >= 1 && call.blend == Blend::normal && texture != white_;
  // These settings stay on the texture after the draw, so all three are set anew before each copy.
  SDL_SetTextureColorMod(texture, Uint8(colour_red(tint)), Uint8(colour_green(tint)),
                         Uint8(colour_blue(tint)));
  SDL_SetTextureAlphaMod(texture, alpha_byte(call.alpha));
  SDL_SetTextureBlendMode(texture, plain ? SDL_BLENDMODE_NONE : sdl_blend(call.blend));
  // The call's angle runs counterclockwise and SDL turns clockwise, hence the minus sign.
  copy(texture, src, dst, -call.angle, centre, flip);
}

// Scales one frame to a whole-pixel size and caches it as a texture of the active renderer. The
// caller must not destroy it. Null means that the unscaled texture is used and SDL does the
// scaling.
SDL_Texture* SdlRenderer::scaled_texture(const Sprite& sprite, SpriteTexture& t,
                                         const SDL_Rect& src, int dw, int dh) {
  if (!t.pixels) return nullptr;
  ScaledKey key{&sprite, src.x, src.y, src.w, src.h, dw, dh};
  auto it = scaled_.find(key);
  if (it != scaled_.end()) return it->second;
  // Sizes that keep changing (growing and shrinking effects) would fill the cache: start again.
  constexpr std::size_t kMaxScaled = 512;
  if (scaled_.size() >= kMaxScaled) {
    for (auto& [k, texture] : scaled_) SDL_DestroyTexture(texture);
    scaled_.clear();
  }
  SDL_Texture* texture = nullptr;
  SDL_Rect from = src;
  // Cut to the picture's real size: of a frame from 96 to 128 in a sheet 100 wide, 4 columns
  // remain and are stretched over the full target. A frame wholly outside leaves nothing, and the
  // result is null.
  from.w = std::min(from.w, t.pixels->w - from.x);
  from.h = std::min(from.h, t.pixels->h - from.y);
  if (from.w > 0 && from.h > 0) {
    if (SDL_Surface* out =
            SDL_CreateRGBSurfaceWithFormat(0, dw, dh, 32, SDL_PIXELFORMAT_ARGB8888)) {
      SDL_Rect to{0, 0, dw, dh};
      if (SDL_SoftStretchLinear(t.pixels, &from, out, &to) == 0) {
        texture = SDL_CreateTextureFromSurface(renderer_, out);
      }
      SDL_FreeSurface(out);
    }
  }
  // A failure is not cached, so the next draw tries again.
  if (texture) scaled_[key] = texture;
  return texture;
}

const SoftImage* SdlRenderer::soft_scaled(const Sprite& sprite, SpriteTexture& t,
                                          const SDL_Rect& src, int dw, int dh) {
  constexpr std::size_t kMaxScaled = 512;  // as for the textures
  return scaled_image(soft_scaled_, ScaledKey{&sprite, src.x, src.y, src.w, src.h, dw, dh},
                      t.pixels, kMaxScaled);
}

// Finds or makes a scaled copy; soft_scaled uses it for sprites and soft_glyph for glyphs, each
// with a cache of its own. Null means no pixels, a source outside the picture or a failed scaling.
// The pointer lasts until that cache is next cleared, which a later call may do, so it has to be
// drawn at once and not kept.
const SoftImage* SdlRenderer::scaled_image(std::map<ScaledKey, SoftImage>& cache,
                                           const ScaledKey& key, SDL_Surface* pixels,
                                           std::size_t limit) {
  if (!pixels) return nullptr;
  auto it = cache.find(key);
  if (it != cache.end()) return &it->second;
  if (cache.size() >= limit) cache.clear();  // sizes that keep changing: start again
  SDL_Rect from{key.x, key.y, std::min(key.w, pixels->w - key.x),
                std::min(key.h, pixels->h - key.y)};
  if (from.w <= 0 || from.h <= 0) return nullptr;
  // Scaled with straight alpha, as SDL scales a texture, and premultiplied afterwards.
  SDL_Surface* out =
      SDL_CreateRGBSurfaceWithFormat(0, key.dw, key.dh, 32, SDL_PIXELFORMAT_ARGB8888);
  if (!out) return nullptr;
  SDL_Rect to{0, 0, key.dw, key.dh};
  const SoftImage* made = nullptr;
  if (SDL_SoftStretchLinear(pixels, &from, out, &to) == 0) {
    // The entry is made after the stretch has worked, so a failure leaves no empty image to be
    // found later.
    made = &(cache[key] = premultiplied(
                 key.dw, key.dh, static_cast<const std::uint32_t*>(out->pixels), out->pitch / 4));
  }
  SDL_FreeSurface(out);
  return made;
}

// Gives edges where SDL gives a size: 100 by 50 at (10, 20) becomes 10, 20, 110, 70. Without a
// clip it is the whole active canvas.
SoftClip SdlRenderer::soft_clip() const {
  if (!clipped_) return SoftClip{0, 0, width_, height_};
  return SoftClip{clip_rect_.x, clip_rect_.y, clip_rect_.x + clip_rect_.w,
                  clip_rect_.y + clip_rect_.h};
}

void SdlRenderer::soft_draw(const SoftImage& image, const SoftBlit& blit) {
  SDL_RenderFlush(renderer_);  // what SDL has queued lies below
  // The pitch is in bytes and is divided by 4 for a step in pixels: 1280 bytes are 320 pixels.
  SoftTarget target{static_cast<std::uint32_t*>(surface_->pixels), surface_->pitch / 4, surface_->w,
                    surface_->h};
  soft_blit(image, blit, target, soft_clip());
}

// Offscreen, an unturned sprite is a copy of its frame (scaled once to the whole-pixel size SDL
// would draw it at) through the own blitter. Returns false when SDL should draw the call.
bool SdlRenderer::soft_plain_sprite(const DrawCall& call, const Sprite& s, SpriteTexture& t,
                                    const SDL_Rect& src, const SDL_FRect& dst, bool plain) {
  if (!offscreen_ || t.image.pixels.empty() || !surface_ || call.blend != Blend::normal)
    return false;
  if (std::fmod(call.angle, 360.0) != 0 || call.xscale < 0 || call.yscale < 0) return false;
  int dw = int(dst.w), dh = int(dst.h);
  // True tells the caller that nothing is left to draw: a sprite less than a pixel wide or high
  // does not show.
  if (dw <= 0 || dh <= 0) return true;
  const SoftImage* image = &t.image;
  SoftBlit b;
  b.src_x = src.x;
  b.src_y = src.y;
  if (dw != src.w || dh != src.h) {
    image = soft_scaled(s, t, src, dw, dh);
    if (!image) return false;
    // The scaled image holds this one frame, so reading starts at its corner and no longer at the
    // frame's place in the sheet.
    b.src_x = b.src_y = 0;
  }
  b.w = dw;
  b.h = dh;
  b.x = int(dst.x);
  b.y = int(dst.y);
  b.red = Uint8(colour_red(call.colour));
  b.green = Uint8(colour_green(call.colour));
  b.blue = Uint8(colour_blue(call.colour));
  b.alpha = alpha_byte(call.alpha);
  b.mode = plain ? SoftBlit::Mode::replace : SoftBlit::Mode::blend;
  soft_draw(*image, b);
  return true;
}

// Offscreen, additive and turned or mirrored sprites go through the own bilinear blitter (the
// unturned rest through soft_plain_sprite). Returns false when the call is not one of them.
bool SdlRenderer::soft_sprite(const DrawCall& call, SpriteTexture& t, const SDL_Rect& src,
                              const SDL_FRect& dst, SDL_FPoint centre, int flip) {
  if (!offscreen_ || t.image.pixels.empty() || !surface_) return false;
  bool turned = flip != 0 || std::fmod(call.angle, 360.0) != 0;
  // Additive sprites are taken whether turned or not; soft_plain_sprite accepts normal blending
  // only.
  if (call.blend != Blend::additive && !turned) return false;
  // Like SDL's software copies, the destination is whole pixels and one under a pixel wide or
  // high draws nothing.
  SoftCopy c;
  c.src_x = src.x;
  c.src_y = src.y;
  c.src_w = src.w;
  c.src_h = src.h;
  c.x = std::trunc(dst.x);
  c.y = std::trunc(dst.y);
  c.w = std::trunc(dst.w);
  c.h = std::trunc(dst.h);
  if (c.w <= 0 || c.h <= 0) return true;
  c.centre_x = centre.x;
  c.centre_y = centre.y;
  c.clockwise_degrees = -call.angle;
  c.flip_x = (flip & SDL_FLIP_HORIZONTAL) != 0;
  c.flip_y = (flip & SDL_FLIP_VERTICAL) != 0;
  c.red = Uint8(colour_red(call.colour));
  c.green = Uint8(colour_green(call.colour));
  c.blue = Uint8(colour_blue(call.colour));
  c.alpha = alpha_byte(call.alpha);
  c.additive = call.blend == Blend::additive;
  // An alpha of 0.001 passes the check in draw_sprite but rounds to 0 here.
  if (c.alpha == 0) return true;
  SoftClip clip{0, 0, width_, height_};
  if (clipped_) {
    clip = SoftClip{clip_rect_.x, clip_rect_.y, clip_rect_.x + clip_rect_.w,
                    clip_rect_.y + clip_rect_.h};
  }
  SDL_RenderFlush(renderer_);  // what SDL has queued lies below this sprite
  SoftTarget target{static_cast<std::uint32_t*>(surface_->pixels), surface_->pitch / 4, surface_->w,
                    surface_->h};
  soft_copy(t.image, c, target, clip);
  return true;
}

// Fills the window in three parts: the bar above the view, the rows of tiles inside it, and the
// bar below. The rows go through the own blitter offscreen and through the row helper otherwise;
// the bars use the helper in both cases.
void SdlRenderer::draw_background(const DrawCall& call) {
  if (!call.sprite) return;
  const Sprite& s = *call.sprite;
  SpriteTexture& t = sprite_texture(s);
  if (!t.texture || s.width <= 0 || s.height <= 0) return;
  double tw = s.width * transform_.scale_x(), th = s.height * transform_.scale_y();
  // Tiles under a pixel are not drawn. A width of zero would also keep the loops below from ever
  // reaching the right edge.
  if (tw < 1 || th < 1) return;
  // A tile's corner sits at room (offset, call.y); tiles repeat across the whole window and down
  // the view. Bars above and below the view continue the picture's top and bottom rows of pixels,
  // so a sky stays sky and the ground stays ground.
  double start_x = std::fmod(transform_.to_window_x(call.x), tw);
  // Moves a positive remainder one tile to the left so that the window's left edge is covered:
  // window x 70 with tiles 64 wide leaves 6, which becomes -58.
  if (start_x > 0) start_x -= tw;
  double view_top = transform_.port.y, view_bottom = transform_.port.y + transform_.port.h;
  double start_y = transform_.to_window_y(call.y);
  // Moves by whole tiles until the first one starts at or above the view's top. With the top at 0
  // and tiles 100 high, a start of 50 becomes -50, and so does one of -250.
  start_y -= th * std::ceil((start_y - view_top) / th);
  int frame_x = std::clamp(call.frame, 0, std::max(0, s.frames - 1)) * s.width;
  SDL_SetTextureColorMod(t.texture, 255, 255, 255);
  SDL_SetTextureAlphaMod(t.texture, 255);
  SDL_SetTextureBlendMode(t.texture, t.opaque ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
  auto row = [&](int y1, int y2, const SDL_Rect& src) {
    if (y2 <= y1) return;
    for (int i = 0;; ++i) {
      // Both edges are floored from the exact position, so neighbours meet without a gap or an
      // overlap: tiles 10.5 wide from 0 on come out 10, 11, 10 and 11 wide.
      int x1 = int(std::floor(start_x + i * tw)), x2 = int(std::floor(start_x + (i + 1) * tw));
      if (x1 >= width_) break;
      SDL_Rect dst{x1, y1, x2 - x1, y2 - y1};
      SDL_RenderCopy(renderer_, t.texture, &src, &dst);
    }
  };
  int top = int(std::floor(view_top)), bottom = int(std::ceil(view_bottom));
  // Stretches the top row of pixels over the bar; when the view starts at the window's top, the
  // helper returns at once.
  row(0, top, SDL_Rect{frame_x, 0, s.width, 1});
  for (int j = 0;; ++j) {
    int y1 = int(std::floor(start_y + j * th)), y2 = int(std::floor(start_y + (j + 1) * th));
    if (y1 >= bottom) break;
    int clip_top = std::max(y1, top), clip_bottom = std::min(y2, bottom);
    // A tile that ends at or above the view's top has no part in it.
    if (clip_bottom <= clip_top) continue;
    if (offscreen_ && t.pixels) {
      // Each tile size is scaled once; the part inside the view is a plain copy from it.
      SDL_Rect whole{frame_x, 0, s.width, s.height};
      // Turns false when the very first tile has no image, and the row then falls through to SDL
      // below. Once that tile is passed, a tile without an image is skipped and the row counts as
      // done.
      bool done = true;
      for (int i = 0; done; ++i) {
        int x1 = int(std::floor(start_x + i * tw)), x2 = int(std::floor(start_x + (i + 1) * tw));
        if (x1 >= width_) break;
        if (x2 <= x1) continue;
        // Flooring yields at most two widths and two heights for a given zoom, so few scaled
        // images are needed. A tile at the sprite's own size is read straight from the sheet,
        // which is why src_x differs below.
        bool same = x2 - x1 == s.width && y2 - y1 == s.height;
        const SoftImage* scaled = same ? &t.image : soft_scaled(s, t, whole, x2 - x1, y2 - y1);
        if (!scaled || scaled->pixels.empty()) {
          done = i > 0;  // nothing drawn yet: SDL draws the row as usual
          if (!done) break;
          continue;
        }
        SoftBlit b;
        b.src_x = same ? frame_x : 0;
        // A tile that starts 40 rows above the view is read from its row 40 on.
        b.src_y = clip_top - y1;
        b.w = x2 - x1;
        b.h = clip_bottom - clip_top;
        b.x = x1;
        b.y = clip_top;
        b.mode = t.opaque ? SoftBlit::Mode::replace : SoftBlit::Mode::blend;
        soft_draw(*scaled, b);
      }
      if (done) continue;
    }
    // Only the part of the tile inside the view, so the bars get the edge rows.
    double per_pixel = double(s.height) / double(y2 - y1);
    SDL_Rect src{frame_x, int(std::lround((clip_top - y1) * per_pixel)), s.width, 0};
    // At least one row, since a thin strip of a much enlarged tile can round to none.
    src.h = std::max(1, int(std::lround((clip_bottom - y1) * per_pixel)) - src.y);
    row(clip_top, clip_bottom, src);
  }
  row(bottom, height_, SDL_Rect{frame_x, s.height - 1, s.width, 1});
}

void SdlRenderer::draw_text(const DrawCall& call) {
  // The atlas texture belongs to one renderer. The world canvas starts without one and gets its
  // own from the kept surface when it first draws text.
  if (!atlas_ && atlas_pixels_) {
    atlas_ = SDL_CreateTextureFromSurface(renderer_, atlas_pixels_);
    if (atlas_) SDL_SetTextureBlendMode(atlas_, SDL_BLENDMODE_BLEND);
  }
  if (!atlas_ || call.alpha <= 0 || call.text.empty()) return;
  // Laid out around (0, 0), so each line's position is an offset from the anchor. The call's own
  // scale is already in it; the layer's zoom and the angle are applied for each glyph below.
  auto lines = layout_text(call.text, 0, 0, call.xscale, call.yscale, call.halign, call.valign,
                           line_height_, [this](const std::string& l) { return text_width(l); });
  double kx = layer_scale_x(call), ky = layer_scale_y(call);
  double radians = call.angle * std::numbers::pi / 180;
  double cosa = std::cos(radians), sina = std::sin(radians);
  SDL_FPoint anchor = map(call, call.x, call.y);
  SDL_SetTextureColorMod(atlas_, Uint8(colour_red(call.colour)), Uint8(colour_green(call.colour)),
                         Uint8(colour_blue(call.colour)));
  SDL_SetTextureAlphaMod(atlas_, alpha_byte(call.alpha));
  SDL_SetTextureBlendMode(atlas_, sdl_blend(call.blend));
  int flip =
      (call.xscale < 0 ? SDL_FLIP_HORIZONTAL : 0) | (call.yscale < 0 ? SDL_FLIP_VERTICAL : 0);
  // Offscreen, unturned glyphs go through the own blitter.
  bool soft = offscreen_ && surface_ && !atlas_image_.pixels.empty() && flip == 0 &&
              std::fmod(call.angle, 360.0) == 0;
  SoftBlit b;
  b.red = Uint8(colour_red(call.colour));
  b.green = Uint8(colour_green(call.colour));
  b.blue = Uint8(colour_blue(call.colour));
  b.alpha = alpha_byte(call.alpha);
  b.mode = call.blend == Blend::additive ? SoftBlit::Mode::add : SoftBlit::Mode::blend;
  // One flush is enough for the whole text, as the soft glyphs queue nothing. soft_glyph relies on
  // it and does not flush itself.
  if (soft) SDL_RenderFlush(renderer_);  // what SDL has queued lies below the text
  for (const TextLine& line : lines) {
    double pen = line.x;
    for (char32_t code : decode_utf8(line.text)) {
      const Glyph* g = glyph(code);
      if (!g) continue;
      // The glyph's corner at the pen, relative to the anchor, turned about the anchor.
      double ext_x = g->src.w * call.xscale * kx, ext_y = g->src.h * call.yscale * ky;
      double dx = pen * kx, dy = line.y * ky;
      // With y running down, this turns counterclockwise on the screen: at 90 degrees an offset of
      // 10 to the right becomes one of 10 upwards.
      double rx = dx * cosa + dy * sina, ry = -dx * sina + dy * cosa;
      // With a negative scale the glyph extends left of or above the pen. An extent of -20 puts
      // the rectangle's corner 20 to the left and the centre of turning 20 inside it, which is the
      // pen again.
      SDL_FPoint centre{float(ext_x < 0 ? -ext_x : 0), float(ext_y < 0 ? -ext_y : 0)};
      SDL_FRect dst{float(anchor.x + rx - centre.x), float(anchor.y + ry - centre.y),
                    float(std::fabs(ext_x)), float(std::fabs(ext_y))};
      if (dst.w > 0 && dst.h > 0) {
        if (soft) {
          soft_glyph(*g, dst, b);
        } else {
          copy(atlas_, g->src, dst, -call.angle, centre, flip);
        }
      }
      // The pen moves in layout units, before zoom and turning; a negative xscale moves it to the
      // left.
      pen += g->advance * call.xscale;
    }
  }
}

// Draws one unturned glyph from the atlas. b arrives by value with the text's colour, alpha and
// mode, and gets its place and size here, so one glyph's values do not reach the next.
void SdlRenderer::soft_glyph(const Glyph& g, const SDL_FRect& dst, SoftBlit b) {
  // Like SDL's software copies: whole pixels, the corner truncated, the glyph scaled to the size.
  int dw = int(dst.w), dh = int(dst.h);
  if (dw <= 0 || dh <= 0) return;
  const SoftImage* image = &atlas_image_;
  b.src_x = g.src.x;
  b.src_y = g.src.y;
  if (dw != g.src.w || dh != g.src.h) {
    constexpr std::size_t kMaxGlyphs = 2048;
    // The atlas surface's address takes the place that the sprite's address has in the other
    // cache's keys.
    ScaledKey key{atlas_pixels_, g.src.x, g.src.y, g.src.w, g.src.h, dw, dh};
    image = scaled_image(scaled_glyphs_, key, atlas_pixels_, kMaxGlyphs);
    if (!image) return;
    b.src_x = b.src_y = 0;
  }
  b.w = dw;
  b.h = dh;
  b.x = int(dst.x);
  b.y = int(dst.y);
  SoftTarget target{static_cast<std::uint32_t*>(surface_->pixels), surface_->pitch / 4, surface_->w,
                    surface_->h};
  soft_blit(*image, b, target, soft_clip());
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
  // The two corners may come in any order: x values of 30 and 10 give a rectangle at 10 with a
  // width of 20.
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
  // Corners run clockwise from the top left, and two triangles share the diagonal from 0 to 2. SDL
  // blends the corner colours across them; the texture coordinates are unused, as no texture is
  // given.
  SDL_Vertex v[4] = {
      {{r.x, r.y}, top, {0, 0}},
      {{r.x + r.w, r.y}, top, {0, 0}},
      {{r.x + r.w, r.y + r.h}, bottom, {0, 0}},
      {{r.x, r.y + r.h}, bottom, {0, 0}},
  };
  const int indices[6] = {0, 1, 2, 0, 2, 3};
  SDL_RenderGeometry(renderer_, nullptr, v, 4, indices, 6);
}

// Reads the canvas back into a surface of its own and saves that, so the canvas is left unchanged.
// False means there is no canvas, or that reading or writing failed; a failed write is also noted.
bool SdlRenderer::save_png(const std::string& path) {
  if (!has_canvas()) return false;
  SDL_Surface* shot =
      SDL_CreateRGBSurfaceWithFormat(0, width_, height_, 32, SDL_PIXELFORMAT_ARGB8888);
  if (!shot) return false;
  SDL_Texture* previous = SDL_GetRenderTarget(renderer_);
  // Offscreen no canvas texture is made, and a null target means the surface itself. The previous
  // target is put back afterwards, so drawing can go on where it was.
  SDL_SetRenderTarget(renderer_, canvas_);
  bool ok = SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_ARGB8888, shot->pixels,
                                 shot->pitch) == 0;
  SDL_SetRenderTarget(renderer_, previous);
  if (ok) {
    // The screen is opaque: the saved picture is too.
    for (int y = 0; y < height_; ++y) {
      auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(shot->pixels) + y * shot->pitch);
      for (int x = 0; x < width_; ++x) row[x] |= 0xFF000000u;
    }
    std::string error;
    ok = save_surface_png(shot, path, error);
    if (!ok) note("cannot save " + path + ": " + error);
  }
  SDL_FreeSurface(shot);
  return ok;
}

// Returns -1 for a point outside the canvas or a failed read. Each call reads back from the
// renderer, which is slow for large areas.
Colour SdlRenderer::pixel(int x, int y) const {
  if (!has_canvas() || x < 0 || y < 0 || x >= width_ || y >= height_) return -1;
  Uint32 value = 0;
  SDL_Rect r{x, y, 1, 1};
  SDL_Texture* previous = SDL_GetRenderTarget(renderer_);
  SDL_SetRenderTarget(renderer_, canvas_);
  int result = SDL_RenderReadPixels(renderer_, &r, SDL_PIXELFORMAT_ARGB8888, &value, 4);
  SDL_SetRenderTarget(renderer_, previous);
  if (result != 0) return -1;
  // The alpha is dropped: 0xFF102030 gives red 0x10, green 0x20 and blue 0x30.
  return make_colour(int((value >> 16) & 0xFF), int((value >> 8) & 0xFF), int(value & 0xFF));
}

// Saves pixels with their alpha, which is why it goes through SDL_image and not through
// write_rgb_png. The vector must hold exactly width times height pixels, row after row without
// padding.
bool save_argb_png(const std::filesystem::path& path, int width, int height,
                   const std::vector<std::uint32_t>& pixels) {
  if (width < 1 || height < 1 || pixels.size() != std::size_t(width) * std::size_t(height)) {
    return false;
  }
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
  if (!s) return false;
  for (int y = 0; y < height; ++y) {
    // Copied row by row because the surface's rows may be padded beyond four bytes a pixel.
    auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(s->pixels) + y * s->pitch);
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
  // SDL reads this hint as each texture is made, so it has to be set before the first one.
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
  SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(backing);
  if (!renderer) {
    if (log) log(std::string("cannot make the software renderer: ") + SDL_GetError());
    SDL_FreeSurface(backing);
    return nullptr;
  }
  // From here on the SdlRenderer owns both the renderer and the surface, and its constructor
  // replaces them with a pair of the real size. It does not present, as there is no window.
  return std::make_unique<SdlRenderer>(renderer, backing, false, asset_dir, width, height,
                                       std::move(log));
}

}  // namespace engine
