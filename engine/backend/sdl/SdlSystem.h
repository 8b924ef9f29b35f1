// What the system offers through SDL outside the window: where the program
// is (SDL_GetBasePath), and engine::host::openUrlWithSystem (SDL_OpenURL).
// Neither needs SDL to be initialised.
#pragma once

#include <string>

namespace engine {

// The folder of the running executable, ending in '/', or empty when SDL
// cannot tell.
std::string executableFolder();

}  // namespace engine
