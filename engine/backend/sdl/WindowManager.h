// Whether a window manager looks after the window. SDL fills the screen by
// asking the window manager (X11's _NET_WM_STATE_FULLSCREEN); on an X
// server with none (a kiosk, a bare Xvfb) nobody answers, the window keeps
// its size and SDL still reports the screen's, so the picture would be
// drawn for a size the window does not have.
#pragma once

struct SDL_Window;

namespace engine {

// False only on X11 when no window manager has announced itself on the
// root window (_NET_SUPPORTING_WM_CHECK); true on every other system and
// where the game was built without Xlib.
bool windowManagerPresent(SDL_Window* window);

// The file descriptor of the X server connection `window` is drawn on, to
// wait on beside others; -1 on every other system and without Xlib.
int windowConnectionFd(SDL_Window* window);

}  // namespace engine
