// The SDL renderer's pictures: sprite textures, sprites, background tiles and the offscreen
// canvas's own blitting paths.
#include <SDL_image.h>

#include <algorithm>
#include <cmath>

#include "engine/sdl/sdl_colour.hpp"
#include "engine/sdl/sdl_renderer.hpp"

namespace engine {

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
  if (surface->w < sprite.frames * sprite.width || surface->h < sprite.height) {
    note("sprite " + file + " is smaller than its manifest entry");
  }
  t.texture = SDL_CreateTextureFromSurface(renderer_, surface);
  t.width = surface->w;
  t.height = surface->h;
  if (SDL_Surface* argb = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_ARGB8888, 0)) {
    if (SDL_LockSurface(argb) == 0) {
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
      if (offscreen_) {
        t.image = premultiplied(argb->w, argb->h, static_cast<const std::uint32_t*>(argb->pixels),
                                argb->pitch / 4);
      }
      SDL_UnlockSurface(argb);
    }
    if (offscreen_) {
      t.pixels = argb;
    } else {
      SDL_FreeSurface(argb);
    }
  }
  SDL_FreeSurface(surface);
  if (!t.texture) note("cannot make a texture of sprite " + file + ": " + SDL_GetError());
  return t;
}

SDL_Texture* SdlRenderer::white_texture() {
  if (white_) return white_;
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 1, 1, 32, SDL_PIXELFORMAT_ARGB8888);
  if (!s) return nullptr;
  SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, 255, 255, 255, 255));
  white_ = SDL_CreateTextureFromSurface(renderer_, s);
  SDL_FreeSurface(s);
  return white_;
}

// Unturned, unmirrored copies take the plain path, which is much cheaper in software.
void SdlRenderer::copy(SDL_Texture* texture, const SDL_Rect& src, const SDL_FRect& dst,
                       double clockwise_degrees, SDL_FPoint centre, int flip) {
  if (flip == 0 && std::fmod(clockwise_degrees, 360.0) == 0) {
    SDL_RenderCopyF(renderer_, texture, &src, &dst);
  } else {
    SDL_RenderCopyExF(renderer_, texture, &src, &dst, clockwise_degrees, &centre,
                      static_cast<SDL_RendererFlip>(flip));
  }
}

void SdlRenderer::draw_sprite(const DrawCall& call) {
  if (!call.sprite || call.alpha <= 0) return;
  const Sprite& s = *call.sprite;
  SpriteTexture& t = sprite_texture(s);
  SDL_Texture* texture = t.texture;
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
  double cy = sy >= 0 ? s.origin_y * sy : (h - s.origin_y) * -sy;
  SDL_FPoint p = map(call, call.x, call.y);
  SDL_FRect dst{float(p.x - cx), float(p.y - cy), float(w * std::fabs(sx)),
                float(h * std::fabs(sy))};
  SDL_FPoint centre{float(cx), float(cy)};
  int flip = (sx < 0 ? SDL_FLIP_HORIZONTAL : 0) | (sy < 0 ? SDL_FLIP_VERTICAL : 0);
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
  bool plain = t.opaque && call.alpha >= 1 && call.blend == Blend::normal && texture != white_;
  SDL_SetTextureColorMod(texture, Uint8(colour_red(tint)), Uint8(colour_green(tint)),
                         Uint8(colour_blue(tint)));
  SDL_SetTextureAlphaMod(texture, alpha_byte(call.alpha));
  SDL_SetTextureBlendMode(texture, plain ? SDL_BLENDMODE_NONE : sdl_blend(call.blend));
  copy(texture, src, dst, -call.angle, centre, flip);
}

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
  if (texture) scaled_[key] = texture;
  return texture;
}

const SoftImage* SdlRenderer::soft_scaled(const Sprite& sprite, SpriteTexture& t,
                                          const SDL_Rect& src, int dw, int dh) {
  constexpr std::size_t kMaxScaled = 512;  // as for the textures
  return scaled_image(soft_scaled_, ScaledKey{&sprite, src.x, src.y, src.w, src.h, dw, dh},
                      t.pixels, kMaxScaled);
}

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
    made = &(cache[key] = premultiplied(
                 key.dw, key.dh, static_cast<const std::uint32_t*>(out->pixels), out->pitch / 4));
  }
  SDL_FreeSurface(out);
  return made;
}

SoftClip SdlRenderer::soft_clip() const {
  if (!clipped_) return SoftClip{0, 0, width_, height_};
  return SoftClip{clip_rect_.x, clip_rect_.y, clip_rect_.x + clip_rect_.w,
                  clip_rect_.y + clip_rect_.h};
}

void SdlRenderer::soft_draw(const SoftImage& image, const SoftBlit& blit) {
  SDL_RenderFlush(renderer_);  // what SDL has queued lies below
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
  if (dw <= 0 || dh <= 0) return true;
  const SoftImage* image = &t.image;
  SoftBlit b;
  b.src_x = src.x;
  b.src_y = src.y;
  if (dw != src.w || dh != src.h) {
    image = soft_scaled(s, t, src, dw, dh);
    if (!image) return false;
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

void SdlRenderer::draw_background(const DrawCall& call) {
  if (!call.sprite) return;
  const Sprite& s = *call.sprite;
  SpriteTexture& t = sprite_texture(s);
  if (!t.texture || s.width <= 0 || s.height <= 0) return;
  double tw = s.width * transform_.scale_x(), th = s.height * transform_.scale_y();
  if (tw < 1 || th < 1) return;
  // A tile's corner sits at room (offset, call.y); tiles repeat across and down the port, and the
  // clip keeps them inside it.
  double view_left = transform_.port.x;
  double start_x = view_left + std::fmod(transform_.to_window_x(call.x) - view_left, tw);
  if (start_x > view_left) start_x -= tw;
  int right = std::min(width_, int(std::ceil(view_left + transform_.port.w)));
  double view_top = transform_.port.y, view_bottom = transform_.port.y + transform_.port.h;
  double start_y = transform_.to_window_y(call.y);
  start_y -= th * std::ceil((start_y - view_top) / th);
  int frame_x = std::clamp(call.frame, 0, std::max(0, s.frames - 1)) * s.width;
  SDL_SetTextureColorMod(t.texture, 255, 255, 255);
  SDL_SetTextureAlphaMod(t.texture, 255);
  SDL_SetTextureBlendMode(t.texture, t.opaque ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
  auto row = [&](int y1, int y2, const SDL_Rect& src) {
    if (y2 <= y1) return;
    for (int i = 0;; ++i) {
      int x1 = int(std::floor(start_x + i * tw)), x2 = int(std::floor(start_x + (i + 1) * tw));
      if (x1 >= right) break;
      SDL_Rect dst{x1, y1, x2 - x1, y2 - y1};
      SDL_RenderCopy(renderer_, t.texture, &src, &dst);
    }
  };
  int top = int(std::floor(view_top)), bottom = int(std::ceil(view_bottom));
  for (int j = 0;; ++j) {
    int y1 = int(std::floor(start_y + j * th)), y2 = int(std::floor(start_y + (j + 1) * th));
    if (y1 >= bottom) break;
    int clip_top = std::max(y1, top), clip_bottom = std::min(y2, bottom);
    if (clip_bottom <= clip_top) continue;
    if (offscreen_ && t.pixels) {
      // Each tile size is scaled once; the part inside the view is a plain copy from it.
      SDL_Rect whole{frame_x, 0, s.width, s.height};
      bool done = true;
      for (int i = 0; done; ++i) {
        int x1 = int(std::floor(start_x + i * tw)), x2 = int(std::floor(start_x + (i + 1) * tw));
        if (x1 >= right) break;
        if (x2 <= x1) continue;
        bool same = x2 - x1 == s.width && y2 - y1 == s.height;
        const SoftImage* scaled = same ? &t.image : soft_scaled(s, t, whole, x2 - x1, y2 - y1);
        if (!scaled || scaled->pixels.empty()) {
          done = i > 0;  // nothing drawn yet: SDL draws the row as usual
          if (!done) break;
          continue;
        }
        SoftBlit b;
        b.src_x = same ? frame_x : 0;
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
    // Only the part of the tile inside the view.
    double per_pixel = double(s.height) / double(y2 - y1);
    SDL_Rect src{frame_x, int(std::lround((clip_top - y1) * per_pixel)), s.width, 0};
    src.h = std::max(1, int(std::lround((clip_bottom - y1) * per_pixel)) - src.y);
    row(clip_top, clip_bottom, src);
  }
}

}  // namespace engine
