// The game's start on a device (Android through SDL's port): the SDL window
// and sound are the only way to play, so there is no headless fallback and
// no script, and nothing here needs the desktop.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/runtime/Application.h"

namespace engine {

// Opens the SDL window, starts the game made by `makeApp` on it and plays
// until the game ends. Returns the exit code: 1, with the reason logged,
// when there is no window to play on.
int runOnDevice(const std::string& assetRoot, const std::function<std::unique_ptr<Application>()>& makeApp);

}  // namespace engine
