#include "engine/scene/Label.h"

#include <cmath>

#include "engine/runtime/Director.h"

namespace engine {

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
    texture_ = Director::instance().textureCache().text(fontFile, static_cast<int>(std::lround(size)), text);
    if (dimensions.width > 0 && dimensions.height > 0) {
        setContentSize(dimensions);
    } else {
        setContentSize({static_cast<float>(texture_.width), static_cast<float>(texture_.height)});
    }
    return true;
}

void Label::draw(DrawContext& ctx, const Transform& world, float opacity) {
    Size box = getContentSize();
    float w = static_cast<float>(texture_.width);
    float h = static_cast<float>(texture_.height);
    // Place the text inside its box by the alignment (the box is the text
    // itself unless fixed dimensions were given).
    float x = hAlign_ == TextHAlignment::Left     ? 0
              : hAlign_ == TextHAlignment::Center ? (box.width - w) / 2
                                                  : box.width - w;
    float y = vAlign_ == TextVAlignment::Top      ? box.height - h
              : vAlign_ == TextVAlignment::Center ? (box.height - h) / 2
                                                  : 0;
    Color3B tint = getColor();
    Color3B text{static_cast<std::uint8_t>(tint.r * textColour_.r / 255),
                 static_cast<std::uint8_t>(tint.g * textColour_.g / 255),
                 static_cast<std::uint8_t>(tint.b * textColour_.b / 255)};
    addQuad(ctx, world, opacity * static_cast<float>(textColour_.a) / 255.f, texture_.id, texture_.file,
            Rect{{x, y}, {w, h}}, text);
}

}  // namespace engine
