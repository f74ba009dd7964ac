// The SDL renderer's texts: the font's glyph atlas and text drawing.
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/sdl/sdl_colour.hpp"
#include "engine/sdl/sdl_renderer.hpp"
#include "engine/sdl/text_layout.hpp"

namespace engine {

namespace {

// Glyphs are rasterised once at this size, and every other text size comes from scaling them.
constexpr int kFontSize = 32;
constexpr int kAtlasWidth = 1024;
constexpr int kGlyphPadding = 2;  // keeps linear filtering from bleeding between glyphs
const char* const kFallbackFonts[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
};

// Decodes UTF-8 into code points; an invalid byte stands for itself (Latin-1).
std::vector<char32_t> decode_utf8(const std::string& text) {
  std::vector<char32_t> out;
  for (std::size_t k = 0; k < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[k]);
    // The lead byte's high bits give the number of continuation bytes. A stray continuation byte,
    // or a lead byte of 0xF8 and above, gives -1.
    int extra = c < 0x80           ? 0
                : (c >> 5) == 0x6  ? 1
                : (c >> 4) == 0xE  ? 2
                : (c >> 3) == 0x1E ? 3
                                   : -1;
    char32_t code = extra == 1 ? c & 0x1F : extra == 2 ? c & 0x0F : extra == 3 ? c & 0x07 : c;
    // The last continuation byte, at k + extra, must lie inside the string, so a sequence cut off
    // at the end counts as invalid.
    bool ok = extra >= 0 && k + std::size_t(std::max(extra, 0)) < text.size();
    for (int e = 1; ok && e <= extra; ++e) {
      unsigned char next = static_cast<unsigned char>(text[k + e]);
      if ((next & 0xC0) != 0x80) ok = false;
      // Each continuation byte adds six bits: C3 A9 starts as 3 and becomes 3 * 64 + 0x29 = 0xE9.
      code = (code << 6) | (next & 0x3F);
    }
    if (!ok || extra < 0) {
      out.push_back(c);
      // Only the one bad byte is consumed, so decoding resumes at the very next byte.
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
  // Codes 127 to 159 are control characters and are left out.
  for (char32_t c = 160; c < 0x180; ++c) codes.push_back(c);
  for (char32_t c : {0x2013, 0x2014, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2026, 0x20AC}) {
    codes.push_back(c);
  }
  return codes;
}

}  // namespace

// Opens the font and builds the glyph table and atlas. On failure atlas_ stays null and glyphs_
// empty, so draw_text draws nothing and text_width returns 0.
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
  std::vector<Rendered> rendered;
  SDL_Color white{255, 255, 255, 255};
  int x = 0, y = 0, row = 0;
  for (char32_t code : atlas_characters()) {
    // Characters the font lacks get no entry, and glyph() later puts a question mark in their
    // place.
    if (!TTF_GlyphIsProvided32(font_, Uint32(code))) continue;
    int minx, maxx, miny, maxy, advance;
    if (TTF_GlyphMetrics32(font_, Uint32(code), &minx, &maxx, &miny, &maxy, &advance) != 0)
      continue;
    SDL_Surface* s = TTF_RenderGlyph32_Blended(font_, Uint32(code), white);
    if (!s) continue;
    // Starts a new row below the tallest glyph of this one. At x = 1000 a glyph 30 wide would
    // reach 1032 with its padding, past 1024, so it moves to x = 0.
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
  // A font that yields no glyph still gets an atlas one pixel high, as the height would otherwise
  // be 0.
  SDL_Surface* atlas = SDL_CreateRGBSurfaceWithFormat(0, kAtlasWidth, std::max(1, atlas_height), 32,
                                                      SDL_PIXELFORMAT_ARGB8888);
  if (atlas) {
    // Transparent white rather than transparent black, so filtering at a glyph's edge changes its
    // alpha but does not darken its colour.
    SDL_FillRect(atlas, nullptr, SDL_MapRGBA(atlas->format, 255, 255, 255, 0));
    for (auto& r : rendered) {
      SDL_SetSurfaceBlendMode(r.surface, SDL_BLENDMODE_NONE);
      // A copy, because SDL_BlitSurface writes the clipped rectangle back into its argument and
      // the table entry must stay as it is.
      SDL_Rect dst = glyphs_[r.code].src;
      SDL_BlitSurface(r.surface, nullptr, atlas, &dst);
    }
    atlas_ = SDL_CreateTextureFromSurface(renderer_, atlas);
    if (offscreen_ && atlas_) {
      if (atlas_pixels_) SDL_FreeSurface(atlas_pixels_);
      // The surface now belongs to atlas_pixels_ and must not be freed here. It outlives the
      // texture, which is tied to one renderer.
      atlas_pixels_ = atlas;
      atlas_image_ = premultiplied(
          atlas->w, atlas->h, static_cast<const std::uint32_t*>(atlas->pixels), atlas->pitch / 4);
      // The cached glyphs were scaled from the previous atlas.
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

// The pointer leads into glyphs_ and holds until that map is cleared. It is null only when the
// font has no question mark either.
const SdlRenderer::Glyph* SdlRenderer::glyph(char32_t code) const {
  auto it = glyphs_.find(code);
  if (it == glyphs_.end()) it = glyphs_.find(U'?');
  return it == glyphs_.end() ? nullptr : &it->second;
}

// Adds up the same advances, with the same substitution, as the pen in draw_text, so alignment
// matches what is drawn.
double SdlRenderer::text_width(const std::string& line) const {
  double width = 0;
  for (char32_t code : decode_utf8(line)) {
    if (const Glyph* g = glyph(code)) width += g->advance;
  }
  return width;
}

void SdlRenderer::draw_text(const DrawCall& call) {
  // After a change of renderer the texture is made again from the kept pixels, before the check
  // below would give up on it.
  if (!atlas_ && atlas_pixels_) {
    atlas_ = SDL_CreateTextureFromSurface(renderer_, atlas_pixels_);
    if (atlas_) SDL_SetTextureBlendMode(atlas_, SDL_BLENDMODE_BLEND);
  }
  if (!atlas_ || call.alpha <= 0 || call.text.empty()) return;
  // Laid out around (0, 0), so line positions are offsets from the anchor and can be turned about
  // it.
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
  // Once is enough: soft_glyph does not flush, and the soft path queues nothing with SDL in
  // between.
  if (soft) SDL_RenderFlush(renderer_);  // what SDL has queued lies below the text
  for (const TextLine& line : lines) {
    double pen = line.x;
    for (char32_t code : decode_utf8(line.text)) {
      const Glyph* g = glyph(code);
      if (!g) continue;
      // The glyph's corner at the pen, relative to the anchor, turned about the anchor.
      double ext_x = g->src.w * call.xscale * kx, ext_y = g->src.h * call.yscale * ky;
      double dx = pen * kx, dy = line.y * ky;
      // Angles run counterclockwise while y points down: at 90 degrees dx = 10, dy = 0 gives rx =
      // 0, ry = -10, so the text climbs.
      double rx = dx * cosa + dy * sina, ry = -dx * sina + dy * cosa;
      // A mirrored glyph extends to the other side of the pen. With ext_x = -20 the box starts 20
      // pixels to the left, and the centre at 20 keeps the turn on the pen.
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
      // Advances even when the glyph was too small to draw, so the spacing holds.
      pen += g->advance * call.xscale;
    }
  }
}

// Takes the blit by value: the caller's colour, alpha and mode serve every glyph, while source,
// size and place are filled in here.
void SdlRenderer::soft_glyph(const Glyph& g, const SDL_FRect& dst, SoftBlit b) {
  // Like SDL's software copies: whole pixels, the corner truncated, the glyph scaled to the size.
  int dw = int(dst.w), dh = int(dst.h);
  if (dw <= 0 || dh <= 0) return;
  const SoftImage* image = &atlas_image_;
  b.src_x = g.src.x;
  b.src_y = g.src.y;
  if (dw != g.src.w || dh != g.src.h) {
    constexpr std::size_t kMaxGlyphs = 2048;
    // The atlas surface stands where a sprite's address would be in the key. Colour is not part of
    // it, since the tint is applied while blitting.
    ScaledKey key{atlas_pixels_, g.src.x, g.src.y, g.src.w, g.src.h, dw, dh};
    // The cache may be emptied whenever a new size is added, so the returned pointer is used only
    // within this call.
    image = scaled_image(scaled_glyphs_, key, atlas_pixels_, kMaxGlyphs);
    if (!image) return;
    // A scaled glyph is an image of its own, no longer a region of the atlas.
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

}  // namespace engine
