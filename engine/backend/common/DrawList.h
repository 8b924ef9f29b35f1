// Draws one frame's draw list onto an SDL renderer. The window and the
// headless screenshots both use it, so a screenshot looks like the window.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/backend/Backend.h"
#include "engine/backend/common/DrawHelpers.h"
#include "engine/backend/common/SoftRaster.h"

struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Surface;

namespace engine {

// The renderer's texture for an engine texture id (nullptr: skip the item).
using TextureLookup = std::function<SDL_Texture*(TextureId)>;

// The pictures of the two scenes of a cross-fade, kept from frame to frame
// while their items do not change: a cross-fade then blends two finished
// pictures instead of every item at partial opacity, which SDL's software
// renderer does slowly. A screen at rest keeps none: it is drawn straight
// from its textures, and only when it changes, so a full-window picture
// would cost memory and save nothing. One cache per renderer.
//
// Where the renderer's output pixels can be reached (the window's surface
// under SDL's software renderer), the pictures are plain pixels and each
// frame of a fade is one blend of the two written into the output; the
// outgoing picture is read back from the output, which already shows it.
// Otherwise they are render-target textures blended by the renderer. Where
// the pictures' own pixels can be read too, no scene picture is kept at all
// (SoftRaster).
// A picture's pixels, not cleared when taken (every byte is written before
// it is read). A whole window's worth is taken afresh for each fade.
class PictureBytes {
public:
    // Holds `bytes` bytes from now on (what it held is gone); empty when
    // the memory could not be had.
    void resize(std::size_t bytes);
    std::uint8_t* data() { return data_.get(); }
    const std::uint8_t* data() const { return data_.get(); }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

private:
    // Gives the pages straight back to the system.
    struct Free {
        Free() : bytes(0) {}
        explicit Free(std::size_t n) : bytes(n) {}
        void operator()(std::uint8_t* p) const;
        std::size_t bytes;
    };
    std::unique_ptr<std::uint8_t[], Free> data_;
    std::size_t size_ = 0;
};

class SceneCache {
public:
    SceneCache() = default;
    ~SceneCache();
    SceneCache(const SceneCache&) = delete;
    SceneCache& operator=(const SceneCache&) = delete;

    // Drops every picture (the renderer lost its targets, or is going away).
    void clear();
    // Drops the kept scene pictures only.
    void dropPictures();

    // The renderer's output as pixels (nullptr: not reachable, or not now).
    using OutputPixels = std::function<SDL_Surface*()>;
    void setOutputPixels(OutputPixels output) { output_ = std::move(output); }
    SDL_Surface* outputPixels() const { return output_ ? output_() : nullptr; }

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
        // The picture as output pixels (rows of width * 4 bytes).
        PictureBytes pixels;
        int width = 0, height = 0;
        bool valid = false;
        std::vector<Key> keys;
    };
    // The kept pictures; drawList matches them to the frame's scenes and
    // drops those no scene of the frame used.
    std::vector<Picture>& pictures() { return pictures_; }

    // What the output shows as drawn by the last frame: one scene whole,
    // drawn straight (valid false: anything else).
    struct Shown {
        bool valid = false;
        const void* surface = nullptr;
        int width = 0, height = 0;
        std::vector<Key> keys;
    };
    Shown& shown() { return shown_; }

    // Draws frames straight into the output's pixels where those and every
    // picture's pixels can be reached (SDL's software renderer, streaming
    // textures): both scenes of a cross-fade band by band, no picture kept.
    SoftRaster& raster(int lane = 0);
    // The threads that share such a frame's rows, one SoftRaster a lane.
    DrawHelpers& helpers();
    // At most `lanes` lanes from now on (0: as many as suit the processor).
    void setDrawLanes(int lanes);
    // Takes the kept pictures' pages while a fade's frames go on.
    PageWarmer& warmer() { return warmer_; }
    // A scene of such a fade kept as pixels a few bands of rows a frame, so
    // taking the picture's memory (page by page, from the system) is spread
    // over the fade's first frames; bands not yet kept are drawn afresh.
    struct KeptBands {
        PictureBytes pixels;
        std::vector<char> kept;
        std::vector<Key> keys;
        int width = 0, height = 0;
        bool whole() const;
    };
    // 0: the scene being left, 1: the one coming in.
    KeptBands& keptBands(int k) { return bands_[k & 1]; }
    // Whether the last frame was drawn by SoftRaster.
    bool lastFrameRastered() const { return rastered_; }
    void setRastered(bool rastered) { rastered_ = rastered; }

private:
    std::vector<Picture> pictures_;
    std::vector<SoftRaster> rasters_;
    std::unique_ptr<DrawHelpers> helpers_;
    PageWarmer warmer_;
    KeptBands bands_[2];
    bool rastered_ = false;
    OutputPixels output_;
    Shown shown_;
};

// Clears to black, then draws each visible item as a textured quad stretched
// from the design area over the renderer's whole output (exact fit, y
// flipped), tinted and blended by its opacity, in order. The two scenes of a
// cross-fade are each drawn whole (over black) and then blended by their
// share of the fade. With a cache, a fading scene whose items are as in the
// last frame is not drawn again. Does not present.
void drawList(SDL_Renderer* renderer, const std::vector<DrawItem>& items, Size design, const TextureLookup& lookup,
              SceneCache* cache = nullptr);

// Texture settings both paths share (blending and scale filter).
void prepareTexture(SDL_Texture* texture);

}  // namespace engine
