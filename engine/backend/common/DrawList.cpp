#include "engine/backend/common/DrawList.h"

#include <SDL.h>

#include <cmath>

#include "engine/backend/common/ExactFit.h"

namespace engine {

void prepareTexture(SDL_Texture* texture) {
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    // Pictures are stretched with the window; linear filtering keeps them smooth.
    SDL_SetTextureScaleMode(texture, SDL_ScaleModeLinear);
}

void drawList(SDL_Renderer* renderer, const std::vector<DrawItem>& items, Size design, const TextureLookup& lookup) {
    int outW = 0, outH = 0;
    SDL_GetRendererOutputSize(renderer, &outW, &outH);
    SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    if (outW <= 0 || outH <= 0 || design.width <= 0 || design.height <= 0) return;
    ExactFit fit{design, static_cast<float>(outW), static_cast<float>(outH)};
    for (const DrawItem& item : items) {
        if (!item.visible || item.opacity <= 0 || item.texture == 0) continue;
        SDL_Texture* texture = lookup ? lookup(item.texture) : nullptr;
        if (!texture) continue;
        WindowRect r = fit.quad(item.centre, item.size);
        if (r.w <= 0 || r.h <= 0) continue;
        float opacity = item.opacity > 1 ? 1.0f : item.opacity;
        SDL_SetTextureColorMod(texture, item.tint.r, item.tint.g, item.tint.b);
        SDL_SetTextureAlphaMod(texture, static_cast<Uint8>(std::lround(opacity * 255.0f)));
        SDL_FRect dst{r.x, r.y, r.w, r.h};
        int flip = (r.flipX ? SDL_FLIP_HORIZONTAL : 0) | (r.flipY ? SDL_FLIP_VERTICAL : 0);
        SDL_RenderCopyExF(renderer, texture, nullptr, &dst, 0.0, nullptr, static_cast<SDL_RendererFlip>(flip));
    }
}

}  // namespace engine
