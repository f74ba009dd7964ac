#include "engine/sdl/soft_blit.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#if defined(__SSE2__)
#include <emmintrin.h>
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
      float w00 = (1 - au) * (1 - av), w10 = au * (1 - av), w01 = (1 - au) * av, w11 = au * av;
      auto mix = [&](int shift) {
        return w00 * float((p00 >> shift) & 0xFF) + w10 * float((p10 >> shift) & 0xFF) +
               w01 * float((p01 >> shift) & 0xFF) + w11 * float((p11 >> shift) & 0xFF);
      };
      float sa = mix(24) * opacity, sr = mix(16) * tr, sg = mix(8) * tg, sb = mix(0) * tb;
      std::uint32_t d = row[x];
      float dr = float((d >> 16) & 0xFF), dg = float((d >> 8) & 0xFF), db = float(d & 0xFF);
      std::uint32_t da = d >> 24;
      if (copy.additive) {
        dr += sr;
        dg += sg;
        db += sb;
      } else {
        float keep = 1 - sa / 255.0f;
        dr = sr + dr * keep;
        dg = sg + dg * keep;
        db = sb + db * keep;
        da = std::uint32_t(std::min(255.0f, sa + float(da) * keep + 0.5f));
      }
      auto byte = [](float c) { return std::uint32_t(std::min(255.0f, c + 0.5f)); };
      row[x] = (da << 24) | (byte(dr) << 16) | (byte(dg) << 8) | byte(db);
    }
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
  std::vector<std::uint16_t> weights;  // eight lanes a pixel: four of the first texel, four of the second
  if (width >= 2) {
    weights.resize(std::size_t(tw) * 8);
    for (int x = 0; x < tw; ++x) {
      Tap& t = across[std::size_t(x)];
      if (t.second == t.first) {
        bool last = t.first == width - 1;
        t.first = last ? width - 2 : t.first;
        t.weight = last ? 256 : 0;
      }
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
      const __m128i zero = _mm_setzero_si128();
      auto pair = [&](int x) {
        const Tap& t = across[std::size_t(x)];
        __m128i p = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + t.first));
        __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(weights.data() + std::size_t(x) * 8));
        p = _mm_mullo_epi16(_mm_unpacklo_epi8(p, zero), w);
        return _mm_add_epi16(p, _mm_srli_si128(p, 8));
      };
      int x = 0;
      for (; x + 2 <= tw; x += 2) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out.data() + x),
                         _mm_unpacklo_epi64(pair(x), pair(x + 1)));
      }
      if (x < tw) _mm_storel_epi64(reinterpret_cast<__m128i*>(out.data() + x), pair(x));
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
    auto* out = target.pixels + std::size_t(y) * std::size_t(target.pitch);
    auto wa = std::uint16_t((256 - t.weight) << 8), wb = std::uint16_t(t.weight << 8);
    int x = 0;
#if defined(__SSE2__)
    const __m128i half = _mm_set1_epi16(128);
    if (t.weight == 0) {
      for (; x + 4 <= tw; x += 4) {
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
      for (; x + 4 <= tw; x += 4) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(mixed(x), mixed(x + 2)));
      }
    }
#endif
    for (; x < tw; ++x) {
      std::uint32_t p = 0;
      for (int lane = 0; lane < 4; ++lane) {
        std::uint32_t va = std::uint32_t(a[x] >> (16 * lane)) & 0xFFFF;
        std::uint32_t vb = std::uint32_t(b[x] >> (16 * lane)) & 0xFFFF;
        std::uint32_t v = t.weight == 0 ? va : ((va * wa) >> 16) + ((vb * wb) >> 16);
        p |= std::min<std::uint32_t>(255, (v + 128) >> 8) << (8 * lane);
      }
      out[x] = p;
    }
  }
}

}  // namespace engine
