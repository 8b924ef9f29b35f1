/*
 * Draws a list of items off screen, using the pixels the headless backend kept, and gives the
 * picture back as RGBA bytes or writes it as a PNG. Both public functions go through
 * drawToSurface, which builds a renderer and its textures for a single picture and tears them down
 * again, so nothing is shared between calls. Each caller then copies or converts the surface and
 * frees it.
 */
#include "engine/backend/headless/Screenshot.h"

#include <SDL.h>
#include <SDL_image.h>

#include <map>

#include "engine/backend/common/DrawList.h"
#include "engine/base/Log.h"

namespace engine {
namespace {

// Draws into an RGBA surface with SDL's software renderer; the caller owns
// the surface.
SDL_Surface* drawToSurface(const HeadlessBackend& backend, const std::vector<DrawItem>& items, int width, int height) {
    if (width <= 0 || height <= 0) return nullptr;
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32);
    if (!surface) return nullptr;
    SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
    if (!renderer) {
        logError("screenshot", std::string("no software renderer: ") + SDL_GetError());
        SDL_FreeSurface(surface);
        return nullptr;
    }
    std::map<TextureId, SDL_Texture*> textures;
    // Uploads a texture the first time an item asks for it. A failure is stored too, as null, so
    // an unknown id is not tried again for every item that uses it.
    auto lookup = [&](TextureId id) -> SDL_Texture* {
        if (auto it = textures.find(id); it != textures.end()) return it->second;
        SDL_Texture* texture = nullptr;
        if (const HeadlessBackend::Pixels* pixels = backend.pixelsOf(id); pixels && pixels->width > 0) {
            texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, pixels->width,
                                        pixels->height);
            if (texture) {
                SDL_UpdateTexture(texture, nullptr, pixels->rgba.data(), pixels->width * 4);
                prepareTexture(texture);
            }
        }
        textures.emplace(id, texture);
        return texture;
    };
    drawList(renderer, items, backend.designResolution(), lookup);
    // SDL may queue draw calls, and presenting carries them out; without it the surface could lack
    // some of them.
    SDL_RenderPresent(renderer);
    // Textures belong to their renderer and go before it, since destroying the renderer frees them
    // and would leave these pointers dangling. The surface is not the renderer's and lives on.
    for (auto& [id, texture] : textures) {
        if (texture) SDL_DestroyTexture(texture);
    }
    SDL_DestroyRenderer(renderer);
    return surface;
}

}  // namespace

std::optional<HeadlessBackend::Pixels> renderScreenshot(const HeadlessBackend& backend,
                                                        const std::vector<DrawItem>& items, int width, int height) {
    SDL_Surface* surface = drawToSurface(backend, items, width, height);
    if (!surface) return std::nullopt;
    HeadlessBackend::Pixels pixels;
    pixels.width = width;
    pixels.height = height;
    pixels.rgba.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    // Copied row by row because a surface's pitch may exceed width * 4, while the result has no
    // padding: at width 100, row 2 starts at byte 800.
    for (int y = 0; y < height; ++y) {
        const auto* row = static_cast<const std::uint8_t*>(surface->pixels) + y * surface->pitch;
        std::copy(row, row + width * 4, pixels.rgba.begin() + static_cast<std::ptrdiff_t>(y) * width * 4);
    }
    SDL_FreeSurface(surface);
    return pixels;
}

bool writeScreenshot(const HeadlessBackend& backend, const std::vector<DrawItem>& items, const std::string& pngPath,
                     int width, int height) {
    SDL_Surface* surface = drawToSurface(backend, items, width, height);
    if (!surface) return false;
    // RGB like the window's screenshots: the frame is opaque.
    SDL_Surface* rgb = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_RGB24, 0);
    SDL_FreeSurface(surface);
    // A failed conversion leaves rgb null, which skips the save and counts as a failure.
    // IMG_GetError reads SDL's own error text, so the log line covers both cases.
    bool ok = rgb && IMG_SavePNG(rgb, pngPath.c_str()) == 0;
    if (!ok) logError("screenshot", "cannot write \"" + pngPath + "\": " + IMG_GetError());
    if (rgb) SDL_FreeSurface(rgb);
    return ok;
}

}  // namespace engine
