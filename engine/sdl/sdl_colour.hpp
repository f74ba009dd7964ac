// Draw settings in the form SDL takes them, shared by the renderer's files.
#pragma once

#include <SDL.h>

#include <algorithm>
#include <cmath>

#include "engine/draw.hpp"

namespace engine {

inline Uint8 alpha_byte(double alpha) {
  return static_cast<Uint8>(std::lround(std::clamp(alpha, 0.0, 1.0) * 255));
}

inline SDL_BlendMode sdl_blend(Blend blend) {
  return blend == Blend::additive ? SDL_BLENDMODE_ADD : SDL_BLENDMODE_BLEND;
}

}  // namespace engine
