// Plain geometry and colour values shared by the whole engine.
#pragma once

#include <cstdint>

namespace engine {

// Plain value types that are usable without setting a field: geometry starts at zero and colours
// start as opaque white.
struct Vec2 {
    float x = 0;
    float y = 0;
    friend bool operator==(const Vec2&, const Vec2&) = default;
};

struct Size {
    float width = 0;
    float height = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

struct Rect {
    Vec2 origin;  // lower left
    Size size;
    // Both edges count: with origin 0 and width 10, x = 0 and x = 10 are inside, so two touching
    // rectangles share their common edge.
    bool contains(Vec2 p) const {
        return p.x >= origin.x && p.x <= origin.x + size.width && p.y >= origin.y && p.y <= origin.y + size.height;
    }
};

struct Color3B {
    std::uint8_t r = 255;
    std::uint8_t g = 255;
    std::uint8_t b = 255;
    friend bool operator==(const Color3B&, const Color3B&) = default;
};

struct Color4B {
    std::uint8_t r = 255;
    std::uint8_t g = 255;
    std::uint8_t b = 255;
    std::uint8_t a = 255;
    friend bool operator==(const Color4B&, const Color4B&) = default;
};

}  // namespace engine
