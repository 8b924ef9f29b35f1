// A line of text in a TrueType font. Its content size is the rendered text's
// real size, so layouts can use the text's height.
#pragma once

#include <string>

#include "engine/io/TextureCache.h"
#include "engine/scene/Node.h"

namespace engine {

enum class TextHAlignment { Left, Center, Right };
enum class TextVAlignment { Top, Center, Bottom };

class Label : public Node {
public:
    // A system font by name ("arial"); the asset root serves it as
    // "fonts/<name>.ttf".
    static Label* createWithSystemFont(const std::string& text, const std::string& fontName, float size,
                                       Size dimensions = {}, TextHAlignment h = TextHAlignment::Left,
                                       TextVAlignment v = TextVAlignment::Top);
    static Label* createWithTTF(const std::string& text, const std::string& fontFile, float size, Size dimensions = {},
                                TextHAlignment h = TextHAlignment::Left, TextVAlignment v = TextVAlignment::Top);
    static std::string systemFontFile(const std::string& fontName) { return "fonts/" + fontName + ".ttf"; }

    // The plain init() stays callable beside the ones that take arguments.
    using Node::init;
    bool init(const std::string& text, const std::string& fontFile, float size, Size dimensions, TextHAlignment h,
              TextVAlignment v);

    void setTextColor(Color4B colour) { change(textColour_, colour); }
    Color4B getTextColor() const { return textColour_; }
    // A rim of `width` pixels in `colour` drawn under the text, so that it
    // reads on light and dark ground alike. The content size stays the
    // text's own; a width of 0 draws no rim.
    void setOutline(Color4B colour, float width) {
        outlineColour_ = colour;
        outlineWidth_ = width;
    }
    Color4B getOutlineColor() const { return outlineColour_; }
    float getOutlineWidth() const { return outlineWidth_; }
    const std::string& getString() const { return text_; }
    const std::string& getFontFile() const { return fontFile_; }
    TextHAlignment getHorizontalAlignment() const { return hAlign_; }
    TextVAlignment getVerticalAlignment() const { return vAlign_; }

protected:
    void draw(DrawContext& ctx, const Transform& world, float opacity) override;

private:
    std::string text_;
    std::string fontFile_;
    Texture texture_;
    Color4B textColour_;
    Color4B outlineColour_{0, 0, 0, 255};
    float outlineWidth_ = 0;
    TextHAlignment hAlign_ = TextHAlignment::Left;
    TextVAlignment vAlign_ = TextVAlignment::Top;
};

}  // namespace engine
