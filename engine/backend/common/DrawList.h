// Draws one frame's draw list onto an SDL renderer. The window and the
// headless screenshots both use it, so a screenshot looks like the window.
#pragma once

#include <functional>
#include <vector>

#include "engine/backend/Backend.h"

struct SDL_Renderer;
struct SDL_Texture;

namespace engine {

// The renderer's texture for an engine texture id (nullptr: skip the item).
using TextureLookup = std::function<SDL_Texture*(TextureId)>;

// Clears to black, then draws each visible item as a textured quad stretched
// from the design area over the renderer's whole output (exact fit, y
// flipped), tinted and blended by its opacity, in order. Does not present.
void drawList(SDL_Renderer* renderer, const std::vector<DrawItem>& items, Size design, const TextureLookup& lookup);

// Texture settings both paths share (blending and scale filter).
void prepareTexture(SDL_Texture* texture);

}  // namespace engine
