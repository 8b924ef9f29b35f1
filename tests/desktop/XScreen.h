// The X server's own view of the screen and of a window (under Xvfb), for
// tests that must not trust what SDL believes it drew.
#pragma once

#include <optional>

#include "engine/backend/common/WindowSize.h"
#include "tests/desktop/DesktopTestSupport.h"

struct SDL_Window;

namespace desktoptest {

// The whole screen as RGBA rows, top first, read back from the X server.
std::optional<Picture> grabScreen();
// The window's place on the screen and its size, as the X server has them.
engine::PixelRect realPlace(SDL_Window* window);

}  // namespace desktoptest
