// The desktop game's first window, sized from the display: the largest size
// of the design's shape that fits in 80 % of the usable desktop, never
// smaller than the design size where that fits, and the largest that fits
// in the usable desktop where it does not. Pure arithmetic, tested without
// a display.
#pragma once

#include "engine/base/Types.h"

namespace engine {

struct PixelSize {
    int width = 0;
    int height = 0;
    bool operator==(const PixelSize&) const = default;
};

// `design` in points; `usable` is the desktop minus panels and docks. An
// empty usable area gives the design size.
PixelSize firstWindowSize(Size design, PixelSize usable);

}  // namespace engine
