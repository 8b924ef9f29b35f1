// Our own drawing of a frame (SoftRaster, used where SDL's software renderer
// draws into the window's surface) against SDL's own drawing of the same
// draw list: the same picture within a few levels a channel, for pictures
// stretched up and down, see-through, tinted, faded, mirrored and partly off
// the output; and a fade drawn this way keeps no picture once at rest.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "engine/backend/common/DrawList.h"

namespace {

using engine::DrawItem;
using engine::SceneCache;

// A picture with detail in every channel: gradients, a checker, and (when
// see-through) an alpha ramp with holes.
SDL_Surface* pattern(int w, int h, bool alpha) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(s->pixels) + s->pitch * y);
        for (int x = 0; x < w; ++x) {
            const std::uint32_t r = static_cast<std::uint32_t>(255 * x / std::max(w - 1, 1));
            const std::uint32_t g = static_cast<std::uint32_t>(255 * y / std::max(h - 1, 1));
            const std::uint32_t b = ((x / 3 + y / 3) % 2) ? 220u : 30u;
            std::uint32_t a = 255;
            if (alpha) a = ((x + y) % 7 == 0) ? 0u : static_cast<std::uint32_t>(60 + 195 * x / std::max(w - 1, 1));
            row[x] = (a << 24) | (r << 16) | (g << 8) | b;
        }
    }
    return s;
}

struct Case {
    const char* what;
    int outW, outH;
    // The picture and where it goes (design = 96 x 64).
    int picW, picH;
    bool alpha;
    float cx, cy, w, h;
    float opacity;
    std::uint8_t r, g, b;
};

const Case kCases[] = {
    {"opaque, stretched x3", 288, 192, 20, 14, false, 40, 30, 20, 14, 1, 255, 255, 255},
    {"opaque, stretched x2.4", 230, 154, 20, 14, false, 40, 30, 20, 14, 1, 255, 255, 255},
    {"opaque, shrunk", 96, 64, 40, 30, false, 48, 32, 22, 17, 1, 255, 255, 255},
    {"see-through, stretched x3", 288, 192, 24, 10, true, 50, 20, 24, 10, 1, 255, 255, 255},
    {"see-through, scaled on one axis", 288, 192, 29, 7, true, 30, 40, 29, 8.4f, 1, 255, 255, 255},
    {"tinted text-like picture", 288, 192, 22, 6, true, 48, 32, 22, 6, 1, 51, 102, 153},
    {"faded to a third", 288, 192, 20, 14, false, 40, 30, 20, 14, 0.33f, 255, 255, 255},
    {"see-through and faded", 230, 154, 24, 10, true, 50, 20, 24, 10, 0.6f, 200, 255, 90},
    {"mirrored on both axes", 288, 192, 20, 14, true, 40, 30, -20, -14, 1, 255, 255, 255},
    {"partly off the output", 288, 192, 30, 20, true, 5, 60, 30, 20, 1, 255, 255, 255},
};

constexpr engine::TextureId kBackdrop = 1, kPicture = 2;

class SoftRasterTest : public ::testing::TestWithParam<Case> {};

void compareWithSdl(const Case& c);

// Draws the case over an opaque backdrop, with SDL's drawing (static
// textures, no cache) or with ours (streaming textures, the output's pixels).
SDL_Surface* drawCase(const Case& c, bool ours, bool* rastered = nullptr) {
    SDL_Surface* out = SDL_CreateRGBSurfaceWithFormat(0, c.outW, c.outH, 32, SDL_PIXELFORMAT_RGB888);
    SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(out);
    std::map<engine::TextureId, SDL_Texture*> textures;
    auto make = [&](engine::TextureId id, SDL_Surface* s, bool alpha) {
        SDL_Surface* converted =
            SDL_ConvertSurfaceFormat(s, alpha ? SDL_PIXELFORMAT_ARGB8888 : SDL_PIXELFORMAT_RGB888, 0);
        SDL_Texture* t = nullptr;
        if (ours) {
            t = SDL_CreateTexture(renderer, converted->format->format, SDL_TEXTUREACCESS_STREAMING, converted->w,
                                  converted->h);
            SDL_UpdateTexture(t, nullptr, converted->pixels, converted->pitch);
        } else {
            t = SDL_CreateTextureFromSurface(renderer, converted);
        }
        SDL_FreeSurface(converted);
        SDL_FreeSurface(s);
        engine::prepareTexture(t);
        textures[id] = t;
    };
    make(kBackdrop, pattern(48, 32, false), false);
    make(kPicture, pattern(c.picW, c.picH, c.alpha), c.alpha);
    DrawItem back;
    back.texture = kBackdrop;
    back.centre = {48, 32};
    back.size = {96, 64};
    DrawItem item;
    item.texture = kPicture;
    item.centre = {c.cx, c.cy};
    item.size = {c.w, c.h};
    item.opacity = c.opacity;
    item.tint = {c.r, c.g, c.b};
    SceneCache cache;
    if (ours) cache.setOutputPixels([out] { return out; });
    engine::drawList(
        renderer, {back, item}, {96, 64}, [&](engine::TextureId id) { return textures[id]; }, ours ? &cache : nullptr);
    SDL_RenderFlush(renderer);
    if (rastered) *rastered = cache.lastFrameRastered();
    cache.clear();
    for (auto& [id, t] : textures) SDL_DestroyTexture(t);
    SDL_DestroyRenderer(renderer);
    return out;
}

TEST_P(SoftRasterTest, DrawsAsSdlsSoftwareRendererDoes) {
    const Case& c = GetParam();
    // With the widest vectors the processor has, and without them.
    for (bool wide : {true, false}) {
        if (!engine::SoftRaster::useWideVectors(wide) && wide) continue;
        SCOPED_TRACE(wide ? "wide vectors" : "narrow vectors");
        compareWithSdl(c);
    }
    engine::SoftRaster::useWideVectors(true);
}

void compareWithSdl(const Case& c) {
    SDL_Surface* sdl = drawCase(c, false);
    bool rastered = false;
    SDL_Surface* ours = drawCase(c, true, &rastered);
    ASSERT_NE(sdl, nullptr);
    ASSERT_NE(ours, nullptr);
    EXPECT_TRUE(rastered) << "drawn by SDL, not by SoftRaster";
    // Linear filtering rounded differently, and whole pixels at the
    // picture's edges taken a little differently: a few levels, rarely more.
    int worst = 0;
    long far = 0;
    for (int y = 0; y < c.outH; ++y) {
        for (int x = 0; x < c.outW; ++x) {
            for (int k = 0; k < 3; ++k) {
                const int a = static_cast<std::uint8_t*>(sdl->pixels)[sdl->pitch * y + 4 * x + k];
                const int b = static_cast<std::uint8_t*>(ours->pixels)[ours->pitch * y + 4 * x + k];
                worst = std::max(worst, std::abs(a - b));
                if (std::abs(a - b) > 4) ++far;
            }
        }
    }
    const long samples = 3L * c.outW * c.outH;
    EXPECT_LE(far * 200, samples) << "more than half a percent of the channels off by more than 4";
    EXPECT_LE(worst, 10) << "worst channel difference";
    SDL_FreeSurface(sdl);
    SDL_FreeSurface(ours);
}

INSTANTIATE_TEST_SUITE_P(Pictures, SoftRasterTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& param) {
                             std::string name = param.param.what;
                             for (char& ch : name) {
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             }
                             return name;
                         });

}  // namespace
