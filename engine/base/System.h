// What the system offers outside the window: where the program is, and
// handing a URL to the system's handler. Declared here, below every layer
// that asks; the SDL backend implements both (SDL_GetBasePath, SDL_OpenURL,
// engine/backend/sdl/SdlSystem.cpp). Neither needs SDL to be initialised.
#pragma once

#include <string>

namespace engine {

// The folder of the running executable, ending in '/', or empty when it
// cannot be told.
std::string executableFolder();

// Opens a URL (a web page, a mailto: link) with the system's handler and
// waits for the handler to return; false with the reason.
bool openUrlWithSystem(const std::string& url, std::string* error);

}  // namespace engine
