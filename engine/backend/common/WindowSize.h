// The desktop game's first window, sized from the display: the largest size
// of the design's shape that fits in 80 % of the usable desktop, never
// smaller than the design size where that fits, and the largest that fits
// in the usable desktop where it does not. Pure arithmetic, tested without
// a display.
#pragma once

#include <optional>
#include <vector>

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

// A window's place on the desktop: its top left corner and its size.
struct PixelRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const PixelRect&) const = default;
};

// The window a player left, as it may open again among the displays'
// usable areas: on the one it overlaps most, moved wholly inside it where
// it hung over an edge. Nothing (the first window's rule applies) when it
// overlaps no display, or its size is absurd: under a quarter of the
// design on either side, or larger than that display's usable area.
std::optional<PixelRect> restoredWindow(PixelRect saved, const std::vector<PixelRect>& usable, Size design);

}  // namespace engine
