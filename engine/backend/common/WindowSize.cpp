/*
 * Picks a size for the first window and decides whether a saved one can come back, in whole
 * pixels. firstWindowSize tries a roomy size, then the design size, then the largest that fits;
 * restoredWindow picks a display by overlap and shifts the window into it.
 */
#include "engine/backend/common/WindowSize.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace engine {
namespace {

// The largest whole multiple of the shape (w:h, in lowest terms) inside the area.
PixelSize largestOfShape(int w, int h, double areaWidth, double areaHeight) {
    // The tighter side decides: 3:2 in 1536 x 864 gives min(512, 432) = 432, so 1296 x 864.
    const int k = static_cast<int>(std::floor(std::min(areaWidth / w, areaHeight / h)));
    return {k * w, k * h};
}

}  // namespace

PixelSize firstWindowSize(Size design, PixelSize usable) {
    const int designWidth = static_cast<int>(std::lround(design.width));
    const int designHeight = static_cast<int>(std::lround(design.height));
    if (designWidth <= 0 || designHeight <= 0) return {960, 640};
    if (usable.width <= 0 || usable.height <= 0) return {designWidth, designHeight};
    // In lowest terms, so every size found has exactly the design's shape.
    const int divisor = std::gcd(designWidth, designHeight);
    const int w = designWidth / divisor;
    const int h = designHeight / divisor;
    const PixelSize comfortable = largestOfShape(w, h, usable.width * 0.8, usable.height * 0.8);
    if (comfortable.width >= designWidth) return comfortable;
    if (designWidth <= usable.width && designHeight <= usable.height) return {designWidth, designHeight};
    const PixelSize fits = largestOfShape(w, h, usable.width, usable.height);
    // The shape may not fit even once: 961 x 640 is already in lowest terms, so a smaller desktop
    // gives 0 x 0.
    return fits.width > 0 ? fits : PixelSize{designWidth, designHeight};
}

std::optional<PixelRect> restoredWindow(PixelRect saved, const std::vector<PixelRect>& usable, Size design) {
    if (static_cast<float>(saved.width) < design.width / 4 || static_cast<float>(saved.height) < design.height / 4) {
        return std::nullopt;
    }
    const PixelRect* best = nullptr;
    long bestOverlap = 0;
    for (const PixelRect& area : usable) {
        const long across = std::min<long>(saved.x + saved.width, area.x + area.width) - std::max(saved.x, area.x);
        const long down = std::min<long>(saved.y + saved.height, area.y + area.height) - std::max(saved.y, area.y);
        // Each must be positive by itself, as two negative gaps would multiply to a positive area.
        // On a tie the earlier display stays.
        if (across > 0 && down > 0 && across * down > bestOverlap) {
            bestOverlap = across * down;
            best = &area;
        }
    }
    if (!best || saved.width > best->width || saved.height > best->height) return std::nullopt;
    PixelRect placed = saved;
    // The size check above keeps clamp's lower bound at or below its upper one. On a display from
    // 0 to 1920, x 1800 with width 960 becomes 960.
    placed.x = std::clamp(saved.x, best->x, best->x + best->width - saved.width);
    placed.y = std::clamp(saved.y, best->y, best->y + best->height - saved.height);
    return placed;
}

}  // namespace engine
