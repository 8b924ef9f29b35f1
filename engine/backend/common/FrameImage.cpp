/*
 * Draws a frame into a memory surface through drawList, hands it back as tightly packed RGBA rows,
 * and turns pictures into PNG files. drawFrameImage holds the surface only while it copies the
 * rows out. Both savers meet in savePngSurface, which encodes the whole PNG into a byte vector
 * before writeWholeFile sees it, so a failed encoding does not touch the file. Failures travel up
 * as an empty optional, or as false with a reason.
 */
#include "engine/backend/common/FrameImage.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <map>

#include "engine/backend/common/DrawList.h"
#include "engine/base/FileWrite.h"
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
    // Filled at the first item that asks for a texture and shared by later ones. A null result is
    // stored too, so a texture that could not be made is not tried again for each item.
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
    // SDL may hold draw commands back until the present, so it comes before the textures go and
    // the surface is read.
    SDL_RenderPresent(renderer);
    for (auto& [id, texture] : textures) {
        if (texture) SDL_DestroyTexture(texture);
    }
    SDL_DestroyRenderer(renderer);
    return surface;
}

// An SDL stream that appends what is written to a byte vector: the picture is
// made in memory and written to its file in one checked step (SDL_image
// does not report a failed write or close).
Sint64 vectorSize(SDL_RWops* rw) {
    return static_cast<Sint64>(static_cast<std::vector<std::uint8_t>*>(rw->hidden.unknown.data1)->size());
}
// The stream can only grow at its end: seeking fails and reading yields nothing.
Sint64 vectorSeek(SDL_RWops*, Sint64, int) { return -1; }
size_t vectorRead(SDL_RWops*, void*, size_t, size_t) { return 0; }
size_t vectorWrite(SDL_RWops* rw, const void* data, size_t size, size_t count) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(rw->hidden.unknown.data1);
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size * count);
    // SDL expects the number of items, not bytes; anything below count would read as a failed
    // write.
    return count;
}
int vectorClose(SDL_RWops* rw) {
    // Frees the stream alone; the vector in data1 belongs to the caller.
    SDL_FreeRW(rw);
    return 0;
}

bool encodePng(SDL_Surface* surface, std::vector<std::uint8_t>& png, std::string& why) {
    SDL_RWops* rw = SDL_AllocRW();
    if (!rw) {
        why = std::string("cannot encode a PNG: ") + SDL_GetError();
        return false;
    }
    rw->type = SDL_RWOPS_UNKNOWN;
    rw->size = vectorSize;
    rw->seek = vectorSeek;
    rw->read = vectorRead;
    rw->write = vectorWrite;
    rw->close = vectorClose;
    rw->hidden.unknown.data1 = &png;
    // The 1 hands the stream over: SDL_image closes it through vectorClose, so it is not freed
    // here.
    bool ok = IMG_SavePNG_RW(surface, rw, 1) == 0 && !png.empty();
    if (!ok) why = std::string("cannot encode a PNG: ") + IMG_GetError();
    return ok;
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
        // A surface row may be padded, so rows are found by pitch and copied one by one into the
        // packed image: at width 100, row 2 goes to byte 800.
        const auto* row = static_cast<const std::uint8_t*>(surface->pixels) + y * surface->pitch;
        std::copy(row, row + width * 4, image.rgba.begin() + static_cast<std::ptrdiff_t>(y) * width * 4);
    }
    SDL_FreeSurface(surface);
    return image;
}

bool savePngSurface(SDL_Surface* surface, const std::string& pngPath, std::string& why) {
    std::vector<std::uint8_t> png;
    if (!encodePng(surface, png, why)) return false;
    return writeWholeFile(pngPath, png.data(), png.size(), why);
}

bool savePng(const RgbaImage& image, const std::string& pngPath, std::string* why) {
    // Stands unless a later step replaces it, so a picture without width or height reports this.
    std::string reason = "cannot write \"" + pngPath + "\": empty picture";
    bool ok = false;
    if (image.width > 0 && image.height > 0) {
        // Borrows the image's pixels, which the conversion only reads; freeing this surface leaves
        // them alone.
        SDL_Surface* rgba =
            SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint8_t*>(image.rgba.data()), image.width, image.height,
                                               32, image.width * 4, SDL_PIXELFORMAT_RGBA32);
        SDL_Surface* rgb = rgba ? SDL_ConvertSurfaceFormat(rgba, SDL_PIXELFORMAT_RGB24, 0) : nullptr;
        if (rgba) SDL_FreeSurface(rgba);
        if (rgb) {
            ok = savePngSurface(rgb, pngPath, reason);
            SDL_FreeSurface(rgb);
        } else {
            reason = "cannot write \"" + pngPath + "\": " + SDL_GetError();
        }
    }
    if (ok) return true;
    if (why) {
        *why = reason;
    } else {
        logError("screenshot", reason);
    }
    return false;
}

}  // namespace engine
