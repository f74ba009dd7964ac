#include "engine/sdl/soft_blit.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
// On x86-64 with GCC or Clang, the row mixing of soft_scale also has an AVX2 path, chosen as the
// program runs; it does the same arithmetic, so the pictures do not depend on the processor.
#if defined(__SSE2__) && defined(__x86_64__) && defined(__GNUC__) && !defined(__EMSCRIPTEN__)
#define FLARNWICK_AVX2_ROWS 1
#include <immintrin.h>
#endif

namespace engine {

SoftImage premultiplied(int width, int height, const std::uint32_t* pixels, int pitch) {
  SoftImage image;
  image.width = std::max(0, width);
  image.height = std::max(0, height);
  image.pixels.resize(std::size_t(image.width) * std::size_t(image.height));
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      std::uint32_t p = pixels[std::size_t(y) * std::size_t(pitch) + std::size_t(x)];
      std::uint32_t a = p >> 24;
      auto channel = [&](int shift) { return (((p >> shift) & 0xFF) * a + 127) / 255; };
      image.pixels[std::size_t(y) * std::size_t(image.width) + std::size_t(x)] =
          (a << 24) | (channel(16) << 16) | (channel(8) << 8) | channel(0);
    }
  }
  return image;
}

namespace {

// The four texels around a sample point and their bilinear weights.
struct Texels {
  std::uint32_t p00, p10, p01, p11;
};
struct Weights {
  float w00, w10, w01, w11;
};

// A sample of premultiplied texels, tinted (`tint`: the factors of blue, green, red and alpha) and
// blended onto the pixel `d`. The vector path does the same float arithmetic in the same order, so
// both give the same pixels.
std::uint32_t shade(const Texels& t, const Weights& w, const float tint[4], std::uint32_t d,
                    bool additive) {
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  auto lanes = [&](std::uint32_t p) {  // blue, green, red, alpha
    __m128i v = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(p)), zero);
    return _mm_cvtepi32_ps(_mm_unpacklo_epi16(v, zero));
  };
  __m128 mix = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(w.w00), lanes(t.p00)),
                                                _mm_mul_ps(_mm_set1_ps(w.w10), lanes(t.p10))),
                                     _mm_mul_ps(_mm_set1_ps(w.w01), lanes(t.p01))),
                          _mm_mul_ps(_mm_set1_ps(w.w11), lanes(t.p11)));
  __m128 src = _mm_mul_ps(mix, _mm_loadu_ps(tint));
  __m128 dst = lanes(d), out;
  if (additive) {
    // The pixel's alpha stays.
    out = _mm_add_ps(dst, _mm_and_ps(src, _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1))));
  } else {
    __m128 sa = _mm_shuffle_ps(src, src, _MM_SHUFFLE(3, 3, 3, 3));
    __m128 keep = _mm_sub_ps(_mm_set1_ps(1), _mm_div_ps(sa, _mm_set1_ps(255.0f)));
    out = _mm_add_ps(src, _mm_mul_ps(dst, keep));
  }
  __m128i bytes =
      _mm_cvttps_epi32(_mm_min_ps(_mm_add_ps(out, _mm_set1_ps(0.5f)), _mm_set1_ps(255.0f)));
  bytes = _mm_packs_epi32(bytes, zero);
  return std::uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(bytes, zero)));
#else
  auto lane = [](std::uint32_t p, int c) { return float((p >> (8 * c)) & 0xFF); };
  float src[4];
  for (int c = 0; c < 4; ++c) {
    float mix = w.w00 * lane(t.p00, c) + w.w10 * lane(t.p10, c) + w.w01 * lane(t.p01, c) +
                w.w11 * lane(t.p11, c);
    src[c] = mix * tint[c];
  }
  float keep = 1 - src[3] / 255.0f;
  std::uint32_t result = 0;
  for (int c = 0; c < 4; ++c) {
    float dst = lane(d, c);
    float out = additive ? (c == 3 ? dst : dst + src[c]) : src[c] + dst * keep;
    result |= std::uint32_t(std::min(255.0f, out + 0.5f)) << (8 * c);
  }
  return result;
#endif
}

}  // namespace

void soft_copy(const SoftImage& image, const SoftCopy& copy, SoftTarget& target, SoftClip clip) {
  if (copy.w <= 0 || copy.h <= 0 || copy.src_w <= 0 || copy.src_h <= 0 || copy.alpha == 0) return;
  clip.x1 = std::max(clip.x1, 0);
  clip.y1 = std::max(clip.y1, 0);
  clip.x2 = std::min(clip.x2, target.width);
  clip.y2 = std::min(clip.y2, target.height);
  if (clip.x1 >= clip.x2 || clip.y1 >= clip.y2) return;

  double radians = copy.clockwise_degrees * std::numbers::pi / 180;
  double cosa = std::cos(radians), sina = std::sin(radians);
  double pivot_x = copy.x + copy.centre_x, pivot_y = copy.y + copy.centre_y;

  // The turned destination's bounds.
  double min_x = 1e300, max_x = -1e300, min_y = 1e300, max_y = -1e300;
  for (double cx : {-copy.centre_x, copy.w - copy.centre_x}) {
    for (double cy : {-copy.centre_y, copy.h - copy.centre_y}) {
      double X = cx * cosa - cy * sina + pivot_x, Y = cx * sina + cy * cosa + pivot_y;
      min_x = std::min(min_x, X);
      max_x = std::max(max_x, X);
      min_y = std::min(min_y, Y);
      max_y = std::max(max_y, Y);
    }
  }
  if (!(max_x > clip.x1 && min_x < clip.x2 && max_y > clip.y1 && min_y < clip.y2)) return;
  int x1 = std::max(clip.x1, int(std::floor(min_x))), x2 = std::min(clip.x2, int(std::ceil(max_x)));
  int y1 = std::max(clip.y1, int(std::floor(min_y))), y2 = std::min(clip.y2, int(std::ceil(max_y)));
  if (x1 >= x2 || y1 >= y2) return;

  // Source texel coordinates (texel centres at whole numbers) as an affine function of the
  // destination pixel centre: turn back about the pivot, mirror, scale.
  double kx = copy.src_w / copy.w, ky = copy.src_h / copy.h;
  double fx = copy.flip_x ? -1 : 1, fy = copy.flip_y ? -1 : 1;
  // local = R^-1 (p - pivot) + centre; u = (flip ? w - local : local) * kx - 0.5
  double du_dx = fx * cosa * kx, dv_dx = -fy * sina * ky;
  auto u_at = [&](double px, double py) {
    double lx = (px - pivot_x) * cosa + (py - pivot_y) * sina + copy.centre_x;
    if (copy.flip_x) lx = copy.w - lx;
    return lx * kx - 0.5;
  };
  auto v_at = [&](double px, double py) {
    double ly = -(px - pivot_x) * sina + (py - pivot_y) * cosa + copy.centre_y;
    if (copy.flip_y) ly = copy.h - ly;
    return ly * ky - 0.5;
  };

  const std::uint32_t* src = image.pixels.data();
  int iw = image.width;
  int sx1 = std::max(0, copy.src_x), sy1 = std::max(0, copy.src_y);
  int sx2 = std::min(image.width, copy.src_x + copy.src_w);
  int sy2 = std::min(image.height, copy.src_y + copy.src_h);
  if (sx1 >= sx2 || sy1 >= sy2) return;
  auto texel = [&](int x, int y) -> std::uint32_t {
    if (x < sx1 || x >= sx2 || y < sy1 || y >= sy2) return 0;
    return src[std::size_t(y) * std::size_t(iw) + std::size_t(x)];
  };
  float opacity = copy.alpha / 255.0f;
  float tr = copy.red / 255.0f * opacity, tg = copy.green / 255.0f * opacity,
        tb = copy.blue / 255.0f * opacity;
  const float tint[4] = {tb, tg, tr, opacity};
  float lo_u = float(copy.src_x) - 1, hi_u = float(copy.src_x + copy.src_w);
  float lo_v = float(copy.src_y) - 1, hi_v = float(copy.src_y + copy.src_h);

  for (int y = y1; y < y2; ++y) {
    double u = u_at(x1 + 0.5, y + 0.5) + copy.src_x, v = v_at(x1 + 0.5, y + 0.5) + copy.src_y;
    std::uint32_t* row = target.pixels + std::size_t(y) * std::size_t(target.pitch);
    for (int x = x1; x < x2; ++x, u += du_dx, v += dv_dx) {
      float fu = float(u), fv = float(v);
      if (!(fu > lo_u && fu < hi_u && fv > lo_v && fv < hi_v)) continue;
      float u0f = std::floor(fu), v0f = std::floor(fv);
      int u0 = int(u0f), v0 = int(v0f);
      float au = fu - u0f, av = fv - v0f;
      std::uint32_t p00 = texel(u0, v0), p10 = texel(u0 + 1, v0), p01 = texel(u0, v0 + 1),
                    p11 = texel(u0 + 1, v0 + 1);
      if ((p00 | p10 | p01 | p11) == 0) continue;
      Weights w{(1 - au) * (1 - av), au * (1 - av), (1 - au) * av, au * av};
      row[x] = shade(Texels{p00, p10, p01, p11}, w, tint, row[x], copy.additive);
    }
  }
}

namespace {

// x / 255 rounded, for 0 <= x <= 255 * 255.
std::uint32_t div255(std::uint32_t x) {
  x += 128;
  return (x + (x >> 8)) >> 8;
}

// The factors a blit multiplies each channel of its (premultiplied) picture by, 0..255, in memory
// order: blue, green, red, alpha.
struct ChannelFactors {
  std::uint32_t lane[4];
  bool full() const { return lane[0] == 255 && lane[1] == 255 && lane[2] == 255 && lane[3] == 255; }
};

ChannelFactors factors(const SoftBlit& b) {
  return ChannelFactors{{div255(std::uint32_t(b.blue) * b.alpha),
                         div255(std::uint32_t(b.green) * b.alpha),
                         div255(std::uint32_t(b.red) * b.alpha), b.alpha}};
}

// One pixel; the vector path below does the same arithmetic four pixels at a time.
std::uint32_t blit_pixel(std::uint32_t p, std::uint32_t d, const ChannelFactors& k,
                         SoftBlit::Mode mode) {
  std::uint32_t s[4], out = 0;
  for (int c = 0; c < 4; ++c) s[c] = div255(((p >> (8 * c)) & 0xFF) * k.lane[c]);
  for (int c = 0; c < 4; ++c) {
    std::uint32_t dc = (d >> (8 * c)) & 0xFF, v = s[c];
    if (mode == SoftBlit::Mode::blend) v = s[c] + div255(dc * (255 - s[3]));
    if (mode == SoftBlit::Mode::add) v = c == 3 ? dc : dc + s[c];
    out |= std::min<std::uint32_t>(255, v) << (8 * c);
  }
  return out;
}

#if defined(__SSE2__)
// The same as div255 above: with t = x + 128, (t * 257) >> 16 equals (t + (t >> 8)) >> 8.
__m128i div255(__m128i x) {
  return _mm_mulhi_epu16(_mm_add_epi16(x, _mm_set1_epi16(128)), _mm_set1_epi16(257));
}

// Two pixels in 16-bit lanes, blended like blit_pixel.
__m128i blit_two(__m128i s, __m128i d, __m128i k, SoftBlit::Mode mode) {
  s = div255(_mm_mullo_epi16(s, k));
  if (mode == SoftBlit::Mode::replace) return s;
  if (mode == SoftBlit::Mode::add) {
    const __m128i rgb = _mm_set_epi16(0, -1, -1, -1, 0, -1, -1, -1);
    return _mm_add_epi16(d, _mm_and_si128(s, rgb));
  }
  __m128i a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s, 0xFF), 0xFF);
  __m128i keep = _mm_sub_epi16(_mm_set1_epi16(255), a);
  return _mm_add_epi16(s, div255(_mm_mullo_epi16(d, keep)));
}
#endif

// Draws `n` pixels of one row.
void blit_row(const std::uint32_t* src, std::uint32_t* dst, int n, const ChannelFactors& k,
              SoftBlit::Mode mode) {
  bool full = k.full();
  if (mode == SoftBlit::Mode::replace && full) {
    std::copy(src, src + n, dst);
    return;
  }
  int x = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const __m128i kk =
      _mm_set_epi16(short(k.lane[3]), short(k.lane[2]), short(k.lane[1]), short(k.lane[0]),
                    short(k.lane[3]), short(k.lane[2]), short(k.lane[1]), short(k.lane[0]));
  const __m128i alpha_bits = _mm_set1_epi32(int(0xFF000000u));
  for (; x + 4 <= n; x += 4) {
    __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + x));
    if (mode != SoftBlit::Mode::replace) {
      // Clear texels leave the pixels as they are; opaque ones drawn at full strength cover them.
      if (_mm_movemask_epi8(_mm_cmpeq_epi32(p, zero)) == 0xFFFF) continue;
      if (full && mode == SoftBlit::Mode::blend &&
          _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(p, alpha_bits), alpha_bits)) == 0xFFFF) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x), p);
        continue;
      }
    }
    __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + x));
    __m128i lo = blit_two(_mm_unpacklo_epi8(p, zero), _mm_unpacklo_epi8(d, zero), kk, mode);
    __m128i hi = blit_two(_mm_unpackhi_epi8(p, zero), _mm_unpackhi_epi8(d, zero), kk, mode);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x), _mm_packus_epi16(lo, hi));
  }
#endif
  for (; x < n; ++x) {
    if (src[x] != 0 || mode == SoftBlit::Mode::replace)
      dst[x] = blit_pixel(src[x], dst[x], k, mode);
  }
}

}  // namespace

void soft_blit(const SoftImage& image, const SoftBlit& blit, SoftTarget& target, SoftClip clip) {
  if (blit.alpha == 0 && blit.mode != SoftBlit::Mode::replace) return;
  // The part of the picture that exists, then the part of that inside the clip.
  int sx = std::max(0, blit.src_x), sy = std::max(0, blit.src_y);
  int sx2 = std::min(image.width, blit.src_x + blit.w),
      sy2 = std::min(image.height, blit.src_y + blit.h);
  int x1 = blit.x + (sx - blit.src_x), y1 = blit.y + (sy - blit.src_y);
  int x2 = x1 + (sx2 - sx), y2 = y1 + (sy2 - sy);
  clip.x1 = std::max({clip.x1, 0, x1});
  clip.y1 = std::max({clip.y1, 0, y1});
  clip.x2 = std::min({clip.x2, target.width, x2});
  clip.y2 = std::min({clip.y2, target.height, y2});
  if (clip.x1 >= clip.x2 || clip.y1 >= clip.y2) return;
  ChannelFactors k = factors(blit);
  for (int y = clip.y1; y < clip.y2; ++y) {
    const std::uint32_t* src = image.pixels.data() +
                               std::size_t(sy + y - y1) * std::size_t(image.width) +
                               std::size_t(sx + clip.x1 - x1);
    std::uint32_t* dst =
        target.pixels + std::size_t(y) * std::size_t(target.pitch) + std::size_t(clip.x1);
    blit_row(src, dst, clip.x2 - clip.x1, k, blit.mode);
  }
}

namespace {

// One texel pair and the weight (0..256) of the second, for a destination pixel or row.
struct Tap {
  int first = 0, second = 0;
  std::uint32_t weight = 0;
};

std::vector<Tap> taps(int from, int to) {
  std::vector<Tap> out(std::size_t(std::max(0, to)));
  double step = double(from) / double(to);
  for (int k = 0; k < to; ++k) {
    double at = (k + 0.5) * step - 0.5;
    Tap& t = out[std::size_t(k)];
    if (at <= 0) {
      t = Tap{0, 0, 0};
    } else if (at >= from - 1) {
      t = Tap{from - 1, from - 1, 0};
    } else {
      int first = int(at);
      auto weight = std::uint32_t(std::lround((at - first) * 256));
      if (weight >= 256) {
        t = Tap{first + 1, first + 1, 0};
      } else {
        t = Tap{first, first + 1, weight};
      }
    }
  }
  return out;
}

// A pixel spread to four 16-bit lanes, in memory order (blue, green, red, alpha).
std::uint64_t spread(std::uint32_t p) {
  std::uint64_t v = p;
  return (v & 0xFFu) | ((v & 0xFF00u) << 8) | ((v & 0xFF0000u) << 16) | ((v & 0xFF000000u) << 24);
}

#if defined(__SSE2__)
// One source row scaled across: pixel x is texels first[x] and first[x] + 1 weighted by the
// eight lanes weights[8x..8x+7]; each channel lands, times 256, in a 16-bit lane of out[x].
void scale_across(const std::uint32_t* src, const int* first, const std::uint16_t* weights, int n,
                  std::uint64_t* out) {
  const __m128i zero = _mm_setzero_si128();
  auto weighted = [&](int x) {
    __m128i p = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + first[x]));
    __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(weights + std::size_t(x) * 8));
    return _mm_mullo_epi16(_mm_unpacklo_epi8(p, zero), w);
  };
  int x = 0;
  for (; x + 2 <= n; x += 2) {
    // Each register holds a pixel's two weighted texels; the halves are summed pairwise.
    __m128i p0 = weighted(x), p1 = weighted(x + 1);
    __m128i sum = _mm_add_epi16(_mm_unpacklo_epi64(p0, p1), _mm_unpackhi_epi64(p0, p1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), sum);
  }
  if (x < n) {
    __m128i p = weighted(x);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + x), _mm_add_epi16(p, _mm_srli_si128(p, 8)));
  }
}
#endif

#if defined(FLARNWICK_AVX2_ROWS)
// mix_rows's vector loop eight pixels at a time, for processors that have AVX2.
__attribute__((target("avx2"))) int mix_rows_avx2(const std::uint64_t* a, const std::uint64_t* b,
                                                  std::uint16_t wa, std::uint16_t wb, int n,
                                                  std::uint32_t* out) {
  const __m256i ka = _mm256_set1_epi16(short(wa)), kb = _mm256_set1_epi16(short(wb));
  const __m256i half = _mm256_set1_epi16(128);
  __m256i mixed[2];
  int x = 0;
  for (; x + 8 <= n; x += 8) {
    for (int k = 0; k < 2; ++k) {  // (a lambda would not take the target)
      __m256i pa = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + x + 4 * k));
      __m256i pb = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + x + 4 * k));
      __m256i sum = _mm256_adds_epu16(_mm256_mulhi_epu16(pa, ka), _mm256_mulhi_epu16(pb, kb));
      mixed[k] = _mm256_srli_epi16(_mm256_adds_epu16(sum, half), 8);
    }
    // Packing works within each 128-bit half: the quarters come out as pixels 0-1, 4-5, 2-3, 6-7.
    __m256i packed = _mm256_packus_epi16(mixed[0], mixed[1]);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x),
                        _mm256_permute4x64_epi64(packed, 0xD8));
  }
  return x;
}

bool has_avx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}
#endif

// A destination row from two rows scaled across: `weight` (0..256) of the second.
void mix_rows(const std::uint64_t* a, const std::uint64_t* b, std::uint32_t weight, int n,
              std::uint32_t* out) {
  auto wa = std::uint16_t((256 - weight) << 8), wb = std::uint16_t(weight << 8);
  int x = 0;
#if defined(FLARNWICK_AVX2_ROWS)
  if (weight != 0 && has_avx2()) x = mix_rows_avx2(a, b, wa, wb, n, out);
#endif
#if defined(__SSE2__)
  const __m128i half = _mm_set1_epi16(128);
  if (weight == 0) {
    for (; x + 4 <= n; x += 4) {
      __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + x));
      __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + x + 2));
      lo = _mm_srli_epi16(_mm_adds_epu16(lo, half), 8);
      hi = _mm_srli_epi16(_mm_adds_epu16(hi, half), 8);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(lo, hi));
    }
  } else {
    const __m128i ka = _mm_set1_epi16(short(wa)), kb = _mm_set1_epi16(short(wb));
    auto mixed = [&](int at) {
      __m128i pa = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + at));
      __m128i pb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + at));
      __m128i sum = _mm_adds_epu16(_mm_mulhi_epu16(pa, ka), _mm_mulhi_epu16(pb, kb));
      return _mm_srli_epi16(_mm_adds_epu16(sum, half), 8);
    };
    for (; x + 4 <= n; x += 4) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x),
                       _mm_packus_epi16(mixed(x), mixed(x + 2)));
    }
  }
#endif
  for (; x < n; ++x) {
    std::uint32_t p = 0;
    for (int lane = 0; lane < 4; ++lane) {
      std::uint32_t va = std::uint32_t(a[x] >> (16 * lane)) & 0xFFFF;
      std::uint32_t vb = std::uint32_t(b[x] >> (16 * lane)) & 0xFFFF;
      std::uint32_t v = weight == 0 ? va : ((va * wa) >> 16) + ((vb * wb) >> 16);
      p |= std::min<std::uint32_t>(255, (v + 128) >> 8) << (8 * lane);
    }
    out[x] = p;
  }
}

}  // namespace

void soft_scale(const std::uint32_t* pixels, int width, int height, int pitch, SoftTarget& target) {
  int tw = target.width, th = target.height;
  if (!pixels || width < 1 || height < 1 || tw < 1 || th < 1) return;
  std::vector<Tap> across = taps(width, tw), down = taps(height, th);
  // A source row scaled across: each lane holds its channel times 256.
  std::vector<std::uint64_t> spread_row(std::size_t(width) + 1);
  std::vector<std::uint64_t> rows[2] = {std::vector<std::uint64_t>(std::size_t(tw) + 1),
                                        std::vector<std::uint64_t>(std::size_t(tw) + 1)};
  int row_of[2] = {-1, -1};
#if defined(__SSE2__)
  // Each destination pixel reads two neighbouring texels in one go: the last texel is reached
  // as the second of its pair, with all the weight.
  std::vector<std::uint16_t>
      weights;             // eight lanes a pixel: four of the first texel, four of the second
  std::vector<int> first;  // the first texel of each pixel's pair
  if (width >= 2) {
    weights.resize(std::size_t(tw) * 8);
    first.resize(std::size_t(tw));
    for (int x = 0; x < tw; ++x) {
      Tap& t = across[std::size_t(x)];
      if (t.second == t.first) {
        bool last = t.first == width - 1;
        t.first = last ? width - 2 : t.first;
        t.weight = last ? 256 : 0;
      }
      first[std::size_t(x)] = t.first;
      for (int lane = 0; lane < 4; ++lane) {
        weights[std::size_t(x) * 8 + std::size_t(lane)] = std::uint16_t(256 - t.weight);
        weights[std::size_t(x) * 8 + 4 + std::size_t(lane)] = std::uint16_t(t.weight);
      }
    }
  }
#endif
  auto scale_row = [&](int y, std::vector<std::uint64_t>& out) {
    const std::uint32_t* src = pixels + std::size_t(y) * std::size_t(pitch);
#if defined(__SSE2__)
    if (width >= 2) {
      scale_across(src, first.data(), weights.data(), tw, out.data());
      return;
    }
#endif
    for (int x = 0; x < width; ++x) spread_row[std::size_t(x)] = spread(src[x]);
    for (int x = 0; x < tw; ++x) {
      const Tap& t = across[std::size_t(x)];
      out[std::size_t(x)] = spread_row[std::size_t(t.first)] * (256 - t.weight) +
                            spread_row[std::size_t(t.second)] * t.weight;
    }
  };
  auto row = [&](int y) -> const std::uint64_t* {
    for (int k = 0; k < 2; ++k) {
      if (row_of[k] == y) return rows[k].data();
    }
    // Rows are asked for in order: the older of the two gives way.
    int k = row_of[0] < row_of[1] ? 0 : 1;
    scale_row(y, rows[k]);
    row_of[k] = y;
    return rows[k].data();
  };
  for (int y = 0; y < th; ++y) {
    const Tap& t = down[std::size_t(y)];
    const std::uint64_t* a = row(t.first);
    const std::uint64_t* b = t.weight != 0 ? row(t.second) : a;
    mix_rows(a, b, t.weight, tw, target.pixels + std::size_t(y) * std::size_t(target.pitch));
  }
}

}  // namespace engine
