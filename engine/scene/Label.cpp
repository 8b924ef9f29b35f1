/*
 * Shows a string as a single picture. Creation takes the rendered text from the director's texture
 * cache, so the director must exist first, and settles the content box; drawing then aligns the
 * picture in that box and adds it as a quad, after eight shifted copies when there is an outline.
 * The node's own colour tints both text and rim.
 */
#include "engine/scene/Label.h"

#include <cmath>

#include "engine/runtime/Director.h"

namespace engine {
namespace {

// Multiplies channel by channel, with 255 leaving the other colour unchanged: 200 by 128 gives
// 100. Alpha is left out here and goes into the opacity in draw().
Color3B tinted(Color3B tint, Color4B colour) {
    return {static_cast<std::uint8_t>(tint.r * colour.r / 255), static_cast<std::uint8_t>(tint.g * colour.g / 255),
            static_cast<std::uint8_t>(tint.b * colour.b / 255)};
}

}  // namespace

Label* Label::createWithSystemFont(const std::string& text, const std::string& fontName, float size, Size dimensions,
                                   TextHAlignment h, TextVAlignment v) {
    return makeRef<Label>(text, systemFontFile(fontName), size, dimensions, h, v);
}

Label* Label::createWithTTF(const std::string& text, const std::string& fontFile, float size, Size dimensions,
                            TextHAlignment h, TextVAlignment v) {
    return makeRef<Label>(text, fontFile, size, dimensions, h, v);
}

bool Label::init(const std::string& text, const std::string& fontFile, float size, Size dimensions, TextHAlignment h,
                 TextVAlignment v) {
    text_ = text;
    fontFile_ = fontFile;
    hAlign_ = h;
    vAlign_ = v;
    // The texture is asked for at a whole size, so 23.5 becomes 24.
    texture_ = Director::instance().textureCache().text(fontFile, static_cast<int>(std::lround(size)), text);
    // A fixed box needs both sides above zero; with only a width given, the box is the size of the
    // text.
    if (dimensions.width > 0 && dimensions.height > 0) {
        setContentSize(dimensions);
    } else {
        setContentSize({static_cast<float>(texture_.width), static_cast<float>(texture_.height)});
    }
    return true;
}

void Label::draw(DrawContext& ctx, const Transform& world, float opacity) {
    // In a box 100 wide, text 60 wide starts at 0, 20 or 40 for left, centre and right. Text
    // larger than the box gives negative offsets and hangs over the edge, as nothing is scaled or
    // clipped here.
    Size box = getContentSize();
    float w = static_cast<float>(texture_.width);
    float h = static_cast<float>(texture_.height);
    // Place the text inside its box by the alignment (the box is the text
    // itself unless fixed dimensions were given).
    float x = hAlign_ == TextHAlignment::Left     ? 0
              : hAlign_ == TextHAlignment::Center ? (box.width - w) / 2
                                                  : box.width - w;
    // Height is measured from the bottom edge, so top alignment has the largest offset and bottom
    // has 0.
    float y = vAlign_ == TextVAlignment::Top      ? box.height - h
              : vAlign_ == TextVAlignment::Center ? (box.height - h) / 2
                                                  : 0;
    Color3B tint = getColor();
    if (outlineWidth_ > 0) {
        // The text's own picture, in the rim's colour, shifted to the eight
        // points around it: together they rim every stroke.
        const Color3B rim = tinted(tint, outlineColour_);
        const float rimOpacity = opacity * static_cast<float>(outlineColour_.a) / 255.f;
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                if (dx == 0 && dy == 0) continue;
                // Diagonal copies move the full width on both axes, so a width of 2 puts them
                // about 2.8 away.
                Vec2 at{x + static_cast<float>(dx) * outlineWidth_, y + static_cast<float>(dy) * outlineWidth_};
                addQuad(ctx, world, rimOpacity, texture_.id, texture_.file, Rect{at, {w, h}}, rim);
            }
        }
    }
    // Added after the rim so that the text lies over it. Each uses its own alpha, so fading the
    // text colour leaves the rim as strong as before.
    addQuad(ctx, world, opacity * static_cast<float>(textColour_.a) / 255.f, texture_.id, texture_.file,
            Rect{{x, y}, {w, h}}, tinted(tint, textColour_));
}

}  // namespace engine
