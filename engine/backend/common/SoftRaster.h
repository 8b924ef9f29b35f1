// A frame's scenes drawn on the CPU straight into 32-bit output pixels:
// each picture stretched with linear filtering, tinted and blended by its
// opacity, and the two scenes of a cross-fade blended by the incoming one's
// share. The output is made a band of rows at a time: both scenes of a band
// are drawn into two small buffers that stay in the processor's cache and
// then blended into the output, so each frame writes the output once and
// needs no full-window picture of either scene (drawList keeps those a few
// bands a frame, and draws from them what is kept).
//
// Pixels are 32-bit words with blue, green, red and alpha (or unused) bytes
// in that order in memory (SDL's ARGB8888 and RGB888 on a little-endian
// machine). Plain code: no SDL, so it is tested against SDL's own drawing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace engine {

// A picture's pixels, not owned.
struct RasterImage {
    const std::uint8_t* pixels = nullptr;
    int width = 0, height = 0;
    // Bytes from one row to the next.
    int pitch = 0;
    // false: the fourth byte is unused and the picture is opaque.
    bool alpha = false;
};

// One picture on the output: its whole area stretched over the rectangle
// (whole output pixels, upper left corner and size), mirrored where asked.
struct RasterQuad {
    const RasterImage* image = nullptr;
    int x = 0, y = 0, w = 0, h = 0;
    bool flipX = false, flipY = false;
    // Opacity and tint (each colour channel multiplied by r/255, g/255, b/255).
    std::uint8_t alpha = 255;
    std::uint8_t r = 255, g = 255, b = 255;
};

// One scene: its pictures in drawing order over black, and its share of the
// frame (the second scene of a cross-fade; the first is drawn whole).
struct RasterScene {
    std::vector<RasterQuad> quads;
    std::uint8_t share = 255;
};

class SoftRaster {
public:
    // Draws one scene, or the two of a cross-fade (the second blended over
    // the first by its share), onto every pixel of the output.
    void draw(const std::vector<RasterScene>& scenes, std::uint8_t* output, int pitch, int width, int height);
    // The same for output rows [y0, y1) only (`output` is still row 0): the
    // rows are as draw() makes them, so parts of one frame may be drawn by
    // several SoftRasters at once.
    void drawRows(const std::vector<RasterScene>& scenes, std::uint8_t* output, int pitch, int width, int height,
                  int y0, int y1);
    // The same a band at a time: begin() with the frame's scenes, then any
    // bands of rows, top to bottom, of any scene into any rows (`target` is
    // row y0 of the band).
    void begin(const std::vector<RasterScene>& scenes, int width, int height);
    void drawBand(std::size_t scene, std::uint8_t* target, std::size_t pitch, int y0, int y1);
    // A band's worth of rows (width * 4 bytes each) of scratch `k` (0 or 1).
    std::uint8_t* scratch(int k);
    static constexpr int kBandRows = 16;
    // Whether the widest vectors the processor has may be used (AVX2; else
    // SSE2 or plain code): true when they are in use from now on. Tests
    // draw both ways.
    static bool useWideVectors(bool allowed);
    // Gives back the buffers kept between frames.
    void release();

private:
    // What a picture needs from frame row to frame row: its columns' source
    // pixels and weights, and its last two stretched source rows.
    struct QuadState {
        int x0 = 0, x1 = 0;
        // Left source pixel of each column (the pair it is between) and
        // the right one's weight, once for each of the four bytes.
        std::vector<std::int32_t> base;
        std::vector<std::uint16_t> weight;
        // The same as (256 - weight, weight) lane pairs.
        std::vector<std::uint16_t> pairWeight;
        int cachedRow[2] = {-1, -1};
        std::vector<std::uint8_t> rows[2];
        int nextSlot = 0;
    };
    void prepare(const RasterQuad& q, QuadState& s, int width);
    const std::uint8_t* stretchedRow(const RasterQuad& q, QuadState& s, int sourceRow);
    void drawScene(const RasterScene& scene, std::vector<QuadState>& states, std::uint8_t* target, std::size_t pitch,
                   int width, int outHeight, int y0, int y1);
    void drawQuad(const RasterQuad& q, QuadState& s, std::uint8_t* target, std::size_t pitch, int y0, int y1);

    const std::vector<RasterScene>* scenes_ = nullptr;
    int width_ = 0, height_ = 0;
    std::vector<std::vector<QuadState>> states_;
    std::vector<std::uint8_t> band_[2];
    std::vector<std::uint8_t> line_;
};

// dest = from + (to - from) * alpha / 255, rounded, byte by byte over `bytes`
// bytes: a cross-fade's frame from its two pictures.
void blendBytes(const std::uint8_t* from, const std::uint8_t* to, std::uint8_t* dest, std::size_t bytes,
                std::uint8_t alpha);

// Whether a scene's first picture covers the output opaquely, so nothing
// under it needs clearing.
bool coversOutput(const RasterScene& scene, int width, int height);

}  // namespace engine
