// Decodes picture files for the window the way the headless backend does:
// PNG and JPEG only, each by its own decoder (SDL2_image's guess would take
// a damaged JPEG holding "<svg" for an SVG).
#pragma once

#include <cstdint>
#include <vector>

struct SDL_Surface;

namespace engine {

// A new surface (the caller frees it), or nullptr when the bytes are not a
// PNG or JPEG picture.
SDL_Surface* decodePicture(const std::vector<std::uint8_t>& bytes);

}  // namespace engine
