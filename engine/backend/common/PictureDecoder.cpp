/*
 * Picks the SDL_image decoder by the file's leading signature bytes, so data of another kind is
 * turned away before decoding.
 */
#include "engine/backend/common/PictureDecoder.h"

#include <SDL.h>
#include <SDL_image.h>

#include <cstring>

namespace engine {

SDL_Surface* decodePicture(const std::vector<std::uint8_t>& bytes) {
    bool png = bytes.size() >= 8 && std::memcmp(bytes.data(), "\x89PNG\r\n\x1a\n", 8) == 0;
    bool jpeg = bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xD8;
    if (!png && !jpeg) return nullptr;
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    if (!rw) return nullptr;
    SDL_Surface* surface = png ? IMG_LoadPNG_RW(rw) : IMG_LoadJPG_RW(rw);
    // Ends the stream only; the bytes stay the caller's.
    SDL_RWclose(rw);
    return surface;
}

}  // namespace engine
