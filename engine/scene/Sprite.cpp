/*
 * Shows a texture as a single quad; creation from a file looks the texture up in the director's
 * cache and then follows the same path as creation from a texture.
 */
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
    // Checked separately because setContentSize reports a change only when the size differs, and
    // two pictures can share one size.
    if (texture.id != texture_.id || texture.file != texture_.file) pictureChanged();
    texture_ = texture;
    setContentSize({static_cast<float>(texture.width), static_cast<float>(texture.height)});
}

void Sprite::draw(DrawContext& ctx, const Transform& world, float opacity) {
    // The quad covers the content size, so setting another size stretches the picture.
    addQuad(ctx, world, opacity, texture_.id, texture_.file, Rect{{0, 0}, getContentSize()}, getColor());
}

}  // namespace engine
