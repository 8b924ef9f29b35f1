/*
 * Gives image views their picture and draws it: loading fills texture_, and drawing adds one quad
 * of that texture stretched over the content size.
 */
#include "engine/ui/Widget.h"

#include "engine/runtime/Director.h"

namespace engine::ui {

Widget* Widget::create() { return makeRef<Widget>(); }

ImageView* ImageView::create() { return makeRef<ImageView>(); }

ImageView* ImageView::create(const std::string& file) { return makeRef<ImageView>(file); }

bool ImageView::init(const std::string& file) {
    loadTexture(file);
    Size size = getContentSize();
    // Only a size of 0 by 0 takes the picture's own; one of 200 by 0 is kept.
    if (size.width == 0 && size.height == 0) {
        setContentSize({static_cast<float>(texture_.width), static_cast<float>(texture_.height)});
    }
    return true;
}

void ImageView::loadTexture(const std::string& file) {
    Texture texture = Director::instance().textureCache().get(file);
    // Compared before texture_ is overwritten, so loading the same picture again reports no
    // change.
    if (texture.id != texture_.id || texture.file != texture_.file) pictureChanged();
    texture_ = texture;
}

void ImageView::draw(DrawContext& ctx, const Transform& world, float opacity) {
    addQuad(ctx, world, opacity, texture_.id, texture_.file, Rect{{0, 0}, getContentSize()}, getColor());
}

}  // namespace engine::ui
