// Widgets read from UI layout files: plain panels and image views.
#pragma once

#include <string>

#include "engine/io/TextureCache.h"
#include "engine/scene/Node.h"

namespace engine::ui {

class Widget : public Node {
public:
    static Widget* create();
};

// Shows a picture stretched to the widget's size.
class ImageView : public Widget {
public:
    static ImageView* create();
    static ImageView* create(const std::string& file);
    bool init() override { return true; }
    bool init(const std::string& file);

    // Loads a picture file (relative to the asset root). A file that cannot
    // be loaded is logged and leaves the widget without a picture.
    void loadTexture(const std::string& file);
    const std::string& getFile() const { return texture_.file; }
    bool hasPicture() const { return texture_.id != 0; }

protected:
    void draw(DrawContext& ctx, const Transform& world, float opacity) override;

private:
    Texture texture_;
};

}  // namespace engine::ui
