// The SDL renderer behind both the window and the offscreen canvas.
#pragma once

#include <SDL.h>
#include <SDL_ttf.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/assets.hpp"
#include "engine/sdl/media.hpp"
#include "engine/sdl/soft_blit.hpp"
#include "engine/sdl/view_transform.hpp"

namespace engine {

// Every frame is drawn into a target texture (the canvas). A window renderer copies it to the
// window and presents; a frame whose draw pass is off leaves the canvas, and so the screen, as it
// was. The offscreen renderer draws straight into its backing surface (the canvas), and blits
// sprites, background tiles and unturned glyphs itself (SDL's software path blends, tints and
// scales them slowly); shapes and turned texts stay with SDL.
class SdlRenderer : public CanvasRenderer {
 public:
  // Takes ownership of `renderer` (and of `surface`, the software renderer's backing, if any).
  SdlRenderer(SDL_Renderer* renderer, SDL_Surface* surface, bool presents,
              const std::filesystem::path& asset_dir, int width, int height, MediaLog log);
  ~SdlRenderer() override;
  SdlRenderer(const SdlRenderer&) = delete;
  SdlRenderer& operator=(const SdlRenderer&) = delete;

  void begin_frame(const Rect& view, const Rect& port, int window_width, int window_height,
                   Colour clear) override;
  void draw(const DrawCall& call) override;
  void end_frame() override;
  bool save_png(const std::string& path) override;
  Colour pixel(int x, int y) const override;
  int canvas_width() const override { return width_; }
  int canvas_height() const override { return height_; }

  // Shows the last frame again (after the window was uncovered or resized).
  void present_again();
  // Unscaled width of one line of text in the font, in pixels.
  double text_width(const std::string& line) const;
  double line_height() const { return line_height_; }
  // Microseconds the last present took (waiting for the display's refresh included).
  std::int64_t last_present_micros() const { return present_micros_; }

 private:
  struct Glyph {
    SDL_Rect src{};  // in the atlas
    int advance = 0;
  };
  struct SpriteTexture {
    SDL_Texture* texture = nullptr;  // nullptr: could not be loaded (a placeholder is drawn)
    int width = 0, height = 0;
    SoftImage image;  // offscreen only: the pixels, premultiplied, for the own blitter
    SDL_Surface* pixels = nullptr;  // offscreen only: the picture, for scaled copies
    bool opaque = false;            // every pixel fully opaque
    SDL_Texture* parked = nullptr;  // offscreen: the texture of the canvas not drawn on now
  };
  // Offscreen: a sprite frame scaled once to a whole-pixel size, so that repeated scaled copies
  // become plain blits.
  struct ScaledKey {
    const void* sprite;
    int x, y, w, h;  // source rectangle
    int dw, dh;      // scaled size
    auto operator<=>(const ScaledKey&) const = default;
  };

  // Offscreen, a world seen larger than the view is drawn at the view's own size on a canvas of
  // its own (with its own software renderer and textures) and scaled to the window once, before
  // the first call of another layer; the GUI and overlay layers stay at the window's resolution.
  struct WorldCanvas {
    SDL_Renderer* renderer = nullptr;
    SDL_Surface* surface = nullptr;
    int width = 0, height = 0;
    std::map<ScaledKey, SDL_Texture*> scaled;
    SDL_Texture* white = nullptr;
    SDL_Texture* atlas = nullptr;
  };
  bool start_world_canvas(const Rect& view, const Rect& port, int window_width, int window_height,
                          Colour clear);
  void finish_world_canvas();
  // Exchanges what draws now (renderer, surface, textures) with the world canvas.
  void swap_canvases();
  void drop_world_canvas();

  void make_canvas(int width, int height);
  // Offscreen: a new backing surface of this size and a software renderer drawing into it (the
  // textures belong to the renderer, so they are made again as they are needed).
  void make_surface_canvas(int width, int height);
  void drop_textures();
  bool has_canvas() const { return canvas_ != nullptr || surface_ != nullptr; }
  SDL_Texture* scaled_texture(const Sprite& sprite, SpriteTexture& t, const SDL_Rect& src, int dw,
                              int dh);
  // Offscreen: the same scaled frame, premultiplied, for the own blitter (nullptr: cannot be made).
  const SoftImage* soft_scaled(const Sprite& sprite, SpriteTexture& t, const SDL_Rect& src, int dw,
                               int dh);
  // Part of `pixels` (straight alpha) scaled to dw x dh as SDL scales a texture, premultiplied, and
  // kept in `cache` under `key`.
  static const SoftImage* scaled_image(std::map<ScaledKey, SoftImage>& cache, const ScaledKey& key,
                                       SDL_Surface* pixels, std::size_t limit);
  // Offscreen: one glyph of an unturned text through the own blitter, as SDL would copy it.
  void soft_glyph(const Glyph& g, const SDL_FRect& dst, SoftBlit b);
  // Offscreen: an unturned copy through the own blitter, inside the current clip.
  void soft_draw(const SoftImage& image, const SoftBlit& blit);
  bool soft_plain_sprite(const DrawCall& call, const Sprite& s, SpriteTexture& t,
                         const SDL_Rect& src, const SDL_FRect& dst, bool plain);
  SoftClip soft_clip() const;
  bool soft_sprite(const DrawCall& call, SpriteTexture& t, const SDL_Rect& src,
                   const SDL_FRect& dst, SDL_FPoint centre, int flip);
  void load_font();
  const Glyph* glyph(char32_t code) const;
  SpriteTexture& sprite_texture(const Sprite& sprite);
  SDL_Texture* white_texture();
  void set_draw_colour(Colour c, double alpha, Blend blend);
  void copy(SDL_Texture* texture, const SDL_Rect& src, const SDL_FRect& dst,
            double clockwise_degrees, SDL_FPoint centre, int flip);
  void draw_sprite(const DrawCall& call);
  void draw_background(const DrawCall& call);
  void draw_text(const DrawCall& call);
  void draw_shape(const DrawCall& call);
  // Maps a point of a call's layer to canvas pixels.
  SDL_FPoint map(const DrawCall& call, double x, double y) const;
  double layer_scale_x(const DrawCall& call) const;
  double layer_scale_y(const DrawCall& call) const;
  // The port in whole canvas pixels (partly covered ones included).
  SDL_Rect port_rect() const;
  void clip_for(const DrawCall& call);
  void note(const std::string& message) const;

  SDL_Renderer* renderer_;
  SDL_Surface* surface_;  // offscreen: the canvas itself
  bool presents_;
  bool offscreen_;
  SDL_Rect clip_rect_{};  // while clipped_
  Assets assets_;
  MediaLog log_;
  int width_, height_;
  SDL_Texture* canvas_ = nullptr;
  ViewTransform transform_;
  bool clipped_ = false;
  bool in_frame_ = false;
  std::map<std::string, SpriteTexture> sprites_;
  std::map<ScaledKey, SDL_Texture*> scaled_;
  std::map<ScaledKey, SoftImage> soft_scaled_;    // shared by both canvases: they are plain pixels
  SoftImage atlas_image_;                         // offscreen: the glyphs, premultiplied
  std::map<ScaledKey, SoftImage> scaled_glyphs_;  // offscreen: glyphs at the sizes texts need
  SDL_Texture* white_ = nullptr;
  SDL_Texture* atlas_ = nullptr;
  SDL_Surface* atlas_pixels_ = nullptr;  // offscreen: the glyphs, to make the atlas for a canvas
  WorldCanvas world_;
  bool in_world_canvas_ = false;
  ViewTransform window_transform_;  // while in_world_canvas_
  std::map<char32_t, Glyph> glyphs_;
  TTF_Font* font_ = nullptr;
  double line_height_ = 32;
  std::int64_t present_micros_ = 0;
};

}  // namespace engine
