// Draws one frame's draw list onto an SDL renderer. The window and the
// headless screenshots both use it, so a screenshot looks like the window.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/backend/Backend.h"

struct SDL_Renderer;
struct SDL_Texture;

namespace engine {

// The renderer's texture for an engine texture id (nullptr: skip the item).
using TextureLookup = std::function<SDL_Texture*(TextureId)>;

// The picture of each scene a frame shows (the running scene, or the two
// scenes of a cross-fade), kept from frame to frame while its items do not
// change: a cross-fade then blends two finished pictures instead of every
// item at partial opacity, which SDL's software renderer does slowly. A
// picture goes with its scene: the running scene's becomes the outgoing one
// of a fade, the incoming one's the running scene's after it, so at most two
// are kept (one at rest). One cache per renderer; it holds render-target
// textures of that renderer.
class SceneCache {
public:
    SceneCache() = default;
    ~SceneCache();
    SceneCache(const SceneCache&) = delete;
    SceneCache& operator=(const SceneCache&) = delete;

    // Drops every picture (the renderer lost its targets, or is going away).
    void clear();

    // What decides whether a kept picture is still right.
    struct Key {
        TextureId texture;
        float x, y, w, h;
        // The item's opacity within its scene.
        std::uint8_t alpha;
        std::uint8_t r, g, b;
        bool operator==(const Key&) const = default;
    };
    struct Picture {
        SDL_Texture* target = nullptr;
        int width = 0, height = 0;
        bool valid = false;
        std::vector<Key> keys;
    };
    // The kept pictures; drawList matches them to the frame's scenes and
    // drops those no scene of the frame used.
    std::vector<Picture>& pictures() { return pictures_; }

private:
    std::vector<Picture> pictures_;
};

// Clears to black, then draws each visible item as a textured quad stretched
// from the design area over the renderer's whole output (exact fit, y
// flipped), tinted and blended by its opacity, in order. The two scenes of a
// cross-fade are each drawn whole (over black) and then blended by their
// share of the fade. With a cache, a scene whose items are as in the last
// frame is not drawn again. Does not present.
void drawList(SDL_Renderer* renderer, const std::vector<DrawItem>& items, Size design, const TextureLookup& lookup,
              SceneCache* cache = nullptr);

// Texture settings both paths share (blending and scale filter).
void prepareTexture(SDL_Texture* texture);

}  // namespace engine
