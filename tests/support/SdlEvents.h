// Input pushed into SDL's queue as the window would receive it, for tests
// and benchmarks of the real window.
#pragma once

#include <SDL.h>

namespace testsupport {

// A left-button press or release at window pixel (x, y); safe from any
// thread.
inline void pushMouse(Uint32 windowId, bool down, int x, int y) {
    SDL_Event e;
    SDL_zero(e);
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.windowID = windowId;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    e.button.x = x;
    e.button.y = y;
    e.common.timestamp = SDL_GetTicks();
    SDL_PushEvent(&e);
}

// A key of the computer keyboard, by where it sits (its scancode).
inline void pushKey(Uint32 windowId, bool down, SDL_Scancode scancode) {
    SDL_Event e;
    SDL_zero(e);
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.windowID = windowId;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = scancode;
    e.key.keysym.sym = SDL_GetKeyFromScancode(scancode);
    e.common.timestamp = SDL_GetTicks();
    SDL_PushEvent(&e);
}

}  // namespace testsupport
