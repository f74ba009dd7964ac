// The size a window really has on screen.
#pragma once

#include <SDL.h>

namespace engine {

// The window's size in pixels as the window system has it. SDL reports the size it last asked
// for, which the window system may not grant: with no window manager, a switch to fullscreen
// leaves the window as it was while SDL reports the display's size. On X11 the server is asked;
// elsewhere SDL's figure stands.
void real_window_size(SDL_Window* window, int& width, int& height);

}  // namespace engine
