#include "engine/backend/common/FrameImage.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <map>

#include "engine/backend/common/DrawList.h"
#include "engine/base/Log.h"

namespace engine {
namespace {

// Draws into an RGBA surface with SDL's software renderer; the caller owns
// the surface.
SDL_Surface* drawToSurface(const std::vector<DrawItem>& items, Size design, const PixelLookup& pixelsOf, int width,
                           int height) {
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
    auto lookup = [&](TextureId id) -> SDL_Texture* {
        if (auto it = textures.find(id); it != textures.end()) return it->second;
        SDL_Texture* texture = nullptr;
        if (const RgbaImage* pixels = pixelsOf(id); pixels && pixels->width > 0) {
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
    drawList(renderer, items, design, lookup);
    SDL_RenderPresent(renderer);
    for (auto& [id, texture] : textures) {
        if (texture) SDL_DestroyTexture(texture);
    }
    SDL_DestroyRenderer(renderer);
    return surface;
}

}  // namespace

std::optional<RgbaImage> drawFrameImage(const std::vector<DrawItem>& items, Size design, const PixelLookup& pixelsOf,
                                        int width, int height) {
    SDL_Surface* surface = drawToSurface(items, design, pixelsOf, width, height);
    if (!surface) return std::nullopt;
    RgbaImage image;
    image.width = width;
    image.height = height;
    image.rgba.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    for (int y = 0; y < height; ++y) {
        const auto* row = static_cast<const std::uint8_t*>(surface->pixels) + y * surface->pitch;
        std::copy(row, row + width * 4, image.rgba.begin() + static_cast<std::ptrdiff_t>(y) * width * 4);
    }
    SDL_FreeSurface(surface);
    return image;
}

bool savePng(const RgbaImage& image, const std::string& pngPath) {
    if (image.width <= 0 || image.height <= 0) return false;
    SDL_Surface* rgba = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint8_t*>(image.rgba.data()), image.width,
                                                           image.height, 32, image.width * 4, SDL_PIXELFORMAT_RGBA32);
    SDL_Surface* rgb = rgba ? SDL_ConvertSurfaceFormat(rgba, SDL_PIXELFORMAT_RGB24, 0) : nullptr;
    if (rgba) SDL_FreeSurface(rgba);
    bool ok = rgb && IMG_SavePNG(rgb, pngPath.c_str()) == 0;
    if (!ok) logError("screenshot", "cannot write \"" + pngPath + "\": " + IMG_GetError());
    if (rgb) SDL_FreeSurface(rgb);
    return ok;
}

}  // namespace engine
