// A picture from a file. Its content size is the picture's real pixel size.
#pragma once

#include <string>

#include "engine/io/TextureCache.h"
#include "engine/scene/Node.h"

namespace engine {

class Sprite : public Node {
public:
    // A sprite of the picture file (relative to the asset root). A missing or
    // broken file is logged once and gives an empty sprite that draws nothing,
    // so a damaged install still runs.
    static Sprite* create(const std::string& file);
    static Sprite* createWithTexture(const Texture& texture);
    // The plain init() stays callable beside the ones that take arguments.
    using Node::init;
    bool init(const std::string& file);
    bool init(const Texture& texture);

    void setTexture(const Texture& texture);
    const Texture& getTexture() const { return texture_; }
    // The picture file shown, as given to create().
    const std::string& getFile() const { return texture_.file; }

protected:
    void draw(DrawContext& ctx, const Transform& world, float opacity) override;

private:
    Texture texture_;
};

}  // namespace engine
