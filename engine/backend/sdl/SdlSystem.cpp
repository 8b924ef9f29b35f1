/*
 * Passes SDL's answers on as std::string; the base path is SDL's allocation, freed once copied,
 * and error may be null.
 */
#include <SDL.h>

#include "engine/base/System.h"

namespace engine {

std::string executableFolder() {
    char* base = SDL_GetBasePath();
    if (base == nullptr) return {};
    std::string folder = base;
    SDL_free(base);
    return folder;
}

bool openUrlWithSystem(const std::string& url, std::string* error) {
    if (SDL_OpenURL(url.c_str()) == 0) return true;
    if (error) *error = SDL_GetError();
    return false;
}

}  // namespace engine
