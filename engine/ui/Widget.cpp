#include "engine/ui/Widget.h"

#include "engine/runtime/Director.h"

namespace engine::ui {

Widget* Widget::create() { return makeRef<Widget>(); }

ImageView* ImageView::create() { return makeRef<ImageView>(); }

ImageView* ImageView::create(const std::string& file) { return makeRef<ImageView>(file); }

bool ImageView::init(const std::string& file) {
    loadTexture(file);
    Size size = getContentSize();
    if (size.width == 0 && size.height == 0) {
        setContentSize({static_cast<float>(texture_.width), static_cast<float>(texture_.height)});
    }
    return true;
}

void ImageView::loadTexture(const std::string& file) { texture_ = Director::instance().textureCache().get(file); }

void ImageView::draw(DrawContext& ctx, const Transform& world, float opacity) {
    if (!ctx.items || texture_.id == 0) return;
    Size size = getContentSize();
    DrawItem item;
    item.texture = texture_.id;
    item.picture = texture_.file;
    item.centre = world.apply({size.width / 2, size.height / 2});
    item.size = {size.width * world.sx, size.height * world.sy};
    item.z = getLocalZOrder();
    item.visible = ctx.visible;
    item.opacity = opacity;
    item.tint = getColor();
    ctx.items->push_back(std::move(item));
}

}  // namespace engine::ui
