#include "engine/backend/common/ExactFit.h"

#include <cmath>

namespace engine {

void ExactFit::toPixel(Vec2 p, int& px, int& py) const {
    Vec2 w = toWindow(p);
    px = static_cast<int>(std::floor(w.x));
    py = static_cast<int>(std::floor(w.y));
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
