#include "engine/scene/Sprite.h"

#include "engine/runtime/Director.h"

namespace engine {

Sprite* Sprite::create(const std::string& file) { return makeRef<Sprite>(file); }

Sprite* Sprite::createWithTexture(const Texture& texture) { return makeRef<Sprite>(texture); }

bool Sprite::init(const std::string& file) { return init(Director::instance().textureCache().get(file)); }

bool Sprite::init(const Texture& texture) {
    setTexture(texture);
    return true;
}

void Sprite::setTexture(const Texture& texture) {
    texture_ = texture;
    setContentSize({static_cast<float>(texture.width), static_cast<float>(texture.height)});
}

void Sprite::draw(DrawContext& ctx, const Transform& world, float opacity) {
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

}  // namespace engine
