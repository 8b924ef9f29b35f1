// The exact-fit stretch between the design area and a window (or picture) of
// any size: the design area covers all of it on both axes (no borders,
// nothing cut off, proportions not kept). Window coordinates have their
// origin at the upper left with y growing downwards; design coordinates
// start at the lower left with y growing upwards.
//
// Pure arithmetic, so the mapping is tested without a window.
#pragma once

#include "engine/base/Types.h"

namespace engine {

struct WindowRect {
    float x = 0, y = 0, w = 0, h = 0;   // upper left corner and size, y down
    bool flipX = false, flipY = false;  // a negative size mirrors the picture
};

struct ExactFit {
    Size design{960, 640};
    float windowWidth = 960;
    float windowHeight = 640;

    float scaleX() const { return windowWidth / design.width; }
    float scaleY() const { return windowHeight / design.height; }

    // A point of the window (continuous coordinates: 0..width, 0..height).
    Vec2 toDesign(float wx, float wy) const { return {wx / scaleX(), design.height - wy / scaleY()}; }
    // A window pixel, taken at its centre (mouse positions are whole pixels).
    Vec2 pixelToDesign(int px, int py) const {
        return toDesign(static_cast<float>(px) + 0.5f, static_cast<float>(py) + 0.5f);
    }
    // A touch position normalised to the window (0..1 on both axes, y down).
    Vec2 normalisedToDesign(float nx, float ny) const { return {nx * design.width, (1 - ny) * design.height}; }

    Vec2 toWindow(Vec2 p) const { return {p.x * scaleX(), (design.height - p.y) * scaleY()}; }
    // The window pixel that contains a design point.
    void toPixel(Vec2 p, int& px, int& py) const;
    // Where a quad centred at `centre` with `size` (design units) lands.
    WindowRect quad(Vec2 centre, Size size) const;
};

}  // namespace engine
