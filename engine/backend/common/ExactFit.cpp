#include "engine/backend/common/ExactFit.h"

#include <cmath>

namespace engine {

namespace {

// A design point far off the window (a script's "tap 1e20 40") maps to a
// pixel far off it too: clamped to a range every window fits in, since a
// float beyond int's range has no int value. NaN lands on the corner.
int clampedPixel(float v) {
    constexpr float kFar = 1 << 24;
    if (!(v > -kFar)) return -static_cast<int>(kFar);
    if (!(v < kFar)) return static_cast<int>(kFar);
    return static_cast<int>(std::floor(v));
}

}  // namespace

void ExactFit::toPixel(Vec2 p, int& px, int& py) const {
    Vec2 w = toWindow(p);
    px = clampedPixel(w.x);
    py = clampedPixel(w.y);
}

WindowRect ExactFit::quad(Vec2 centre, Size size) const {
    WindowRect r;
    r.flipX = size.width < 0;
    r.flipY = size.height < 0;
    float w = std::fabs(size.width);
    float h = std::fabs(size.height);
    r.x = (centre.x - w / 2) * scaleX();
    // The quad's top edge in design units is centre.y + h / 2.
    r.y = (design.height - (centre.y + h / 2)) * scaleY();
    r.w = w * scaleX();
    r.h = h * scaleY();
    return r;
}

}  // namespace engine
