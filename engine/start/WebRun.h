// The game's start in a web browser: the SDL window is the page's canvas,
// and the browser owns the loop. Nothing may block its thread, so instead
// of the desktop's waiting loop the browser calls one step per animation
// frame, and the page calls the same step again right after an input event,
// so a touch's sound is asked for at once rather than at the next frame.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/runtime/Application.h"

namespace engine {

// Opens the SDL window, launches the game made by `makeApp` and hands the
// loop to the browser; returns at once (0), or 1 with the reason logged
// when there is no canvas to play on. The game lives until the page goes.
int runInBrowser(const std::string& assetRoot, const std::function<std::unique_ptr<Application>()>& makeApp);

// One step: every input event waiting is delivered, then the timers that
// are due run and a frame is drawn if something on screen changed.
void stepInBrowser();

}  // namespace engine
