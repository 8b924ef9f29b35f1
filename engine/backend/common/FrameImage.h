// A frame drawn off screen, with the window's own drawing code, into plain
// RGBA pixels, and those pixels saved as a PNG. Screenshots of headless runs
// use it, so they show what the window would.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/backend/Backend.h"

struct SDL_Surface;

namespace engine {

// RGBA rows, top row first.
struct RgbaImage {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgba;
};

// The pixels of an engine texture (nullptr or empty: the item is skipped).
using PixelLookup = std::function<const RgbaImage*(TextureId)>;

// The frame drawn at width x height (the design area stretched over it).
// Nothing when SDL cannot draw.
std::optional<RgbaImage> drawFrameImage(const std::vector<DrawItem>& items, Size design, const PixelLookup& pixelsOf,
                                        int width, int height);

// Saves the image as an RGB PNG (the frame is opaque). False when it cannot
// be written, with the reason in `why`, or logged when `why` is null. A file
// cut short (a full disk, a size limit) is removed.
bool savePng(const RgbaImage& image, const std::string& pngPath, std::string* why = nullptr);

// The same for a surface of the window's own (SDL_Surface), any format.
bool savePngSurface(SDL_Surface* surface, const std::string& pngPath, std::string& why);

}  // namespace engine
