#include "engine/sdl/window_size.hpp"

#if defined(SDL_VIDEO_DRIVER_X11) && !defined(__EMSCRIPTEN__) && __has_include(<dlfcn.h>)
#include <SDL_syswm.h>
#include <dlfcn.h>
#define FLARNWICK_ASKS_X11 1
#endif

namespace engine {

#ifdef FLARNWICK_ASKS_X11
namespace {

using GetAttributes = Status (*)(Display*, Window, XWindowAttributes*);

// SDL has the X library loaded already; it is found at run time, so that the game does not
// need it when it runs on another window system.
GetAttributes x11_get_attributes() {
  static GetAttributes found = [] {
    void* symbol = dlsym(RTLD_DEFAULT, "XGetWindowAttributes");
    if (!symbol) {
      if (void* library = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD)) {
        symbol = dlsym(library, "XGetWindowAttributes");
      }
    }
    return reinterpret_cast<GetAttributes>(symbol);
  }();
  return found;
}

}  // namespace
#endif

void real_window_size(SDL_Window* window, int& width, int& height) {
  SDL_GetWindowSize(window, &width, &height);
#ifdef FLARNWICK_ASKS_X11
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return;
  GetAttributes get = x11_get_attributes();
  XWindowAttributes attributes{};
  if (get && get(info.info.x11.display, info.info.x11.window, &attributes) != 0 &&
      attributes.width > 0 && attributes.height > 0) {
    width = attributes.width;
    height = attributes.height;
  }
#endif
}

}  // namespace engine
