// The threads that share a frame's drawing: every lane runs once a job and
// the job is whole when run() returns; taking a picture's pages ahead leaves
// its bytes as they are; and a cross-fade drawn on one lane or several gives
// the same pixels, frame by frame.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <vector>

#include "engine/backend/common/DrawHelpers.h"
#include "engine/backend/common/DrawList.h"

namespace {

using engine::DrawHelpers;
using engine::DrawItem;
using engine::PageWarmer;
using engine::SceneCache;

TEST(DrawHelpers, EveryLaneRunsOnceAJobAndTheJobIsWholeWhenRunReturns) {
    for (int lanes : {1, 2, 3, 4}) {
        SCOPED_TRACE(lanes);
        DrawHelpers helpers(lanes);
        ASSERT_EQ(helpers.lanes(), lanes);
        // Several jobs in a row: the sleeping threads wake for each.
        for (int job = 0; job < 5; ++job) {
            std::vector<std::atomic<int>> runs(static_cast<std::size_t>(lanes));
            std::atomic<int> outside{0};
            helpers.run([&](int lane) {
                if (lane < 0 || lane >= lanes) {
                    ++outside;
                    return;
                }
                ++runs[static_cast<std::size_t>(lane)];
            });
            EXPECT_EQ(outside.load(), 0) << "job " << job;
            for (int lane = 0; lane < lanes; ++lane) {
                EXPECT_EQ(runs[static_cast<std::size_t>(lane)].load(), 1) << "job " << job << ", lane " << lane;
            }
        }
    }
}

TEST(DrawHelpers, SuitsAtLeastOneLaneAndAtMostFour) {
    EXPECT_GE(DrawHelpers::suitedLanes(), 1);
    EXPECT_LE(DrawHelpers::suitedLanes(), 4);
}

TEST(PageWarmer, TakingPagesAheadKeepsTheBytesWrittenBeforeAndMeanwhile) {
    // Not a whole number of pages, and not starting on one.
    const std::size_t bytes = 3 * 1024 * 1024 + 1234;
    auto* memory = static_cast<std::uint8_t*>(std::malloc(bytes + 7));
    ASSERT_NE(memory, nullptr);
    std::uint8_t* data = memory + 7;
    auto value = [](std::size_t i) { return static_cast<std::uint8_t>((i * 131) >> 5); };
    // The first half written before, the second while the pages are taken.
    for (std::size_t i = 0; i < bytes / 2; ++i) data[i] = value(i);
    PageWarmer warmer;
    warmer.warm({{data, bytes}});
    for (std::size_t i = bytes / 2; i < bytes; ++i) data[i] = value(i);
    warmer.pause();
    warmer.resume();
    warmer.stop();
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < bytes; ++i) wrong += data[i] != value(i);
    EXPECT_EQ(wrong, 0u);
    // Memory it was not given is never counted as taken.
    std::uint8_t other[64] = {};
    EXPECT_FALSE(warmer.warmed(other, sizeof other));
    std::free(memory);
}

// A gradient with a checker (and, when see-through, holes and an alpha ramp),
// as a streaming texture so SoftRaster reads it.
SDL_Texture* picture(SDL_Renderer* renderer, int w, int h, bool alpha, int seed) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(s->pixels) + s->pitch * y);
        for (int x = 0; x < w; ++x) {
            const auto r = static_cast<std::uint32_t>((255 * x / (w - 1) + seed * 40) % 256);
            const auto g = static_cast<std::uint32_t>(255 * y / (h - 1));
            const std::uint32_t b = ((x / 3 + y / 3 + seed) % 2) ? 220u : 30u;
            std::uint32_t a = 255;
            if (alpha) a = ((x + y) % 5 == 0) ? 0u : static_cast<std::uint32_t>(40 + 215 * y / (h - 1));
            row[x] = (a << 24) | (r << 16) | (g << 8) | b;
        }
    }
    const Uint32 format = alpha ? SDL_PIXELFORMAT_ARGB8888 : SDL_PIXELFORMAT_RGB888;
    SDL_Surface* converted = SDL_ConvertSurfaceFormat(s, format, 0);
    SDL_Texture* t = SDL_CreateTexture(renderer, format, SDL_TEXTUREACCESS_STREAMING, w, h);
    SDL_UpdateTexture(t, nullptr, converted->pixels, converted->pitch);
    SDL_FreeSurface(converted);
    SDL_FreeSurface(s);
    engine::prepareTexture(t);
    return t;
}

DrawItem item(engine::TextureId id, float cx, float cy, float w, float h, int layer, float layerOpacity) {
    DrawItem d;
    d.texture = id;
    d.centre = {cx, cy};
    d.size = {w, h};
    d.fadeLayer = layer;
    d.layerOpacity = layerOpacity;
    d.opacity = layerOpacity;
    return d;
}

// A whole cross-fade, from a screen at rest to the next at rest, on a
// 600 x 400 output (25 bands of 16 rows): each frame's pixels.
std::vector<std::vector<std::uint8_t>> fadeFrames(int lanes, bool* allRastered) {
    constexpr int kW = 600, kH = 400;
    SDL_Surface* out = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 32, SDL_PIXELFORMAT_RGB888);
    SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(out);
    std::map<engine::TextureId, SDL_Texture*> textures{
        {1, picture(renderer, 48, 32, false, 0)},
        {2, picture(renderer, 20, 12, true, 1)},
        {3, picture(renderer, 40, 30, false, 2)},
        {4, picture(renderer, 16, 16, true, 3)},
    };
    SceneCache cache;
    cache.setDrawLanes(lanes);
    cache.setOutputPixels([out] { return out; });
    auto scene = [](int layer, float share, bool incoming) {
        std::vector<DrawItem> items;
        if (!incoming) {
            items.push_back(item(1, 48, 32, 96, 64, layer, share));
            items.push_back(item(2, 30, 20, 40, 24, layer, share));
            items.push_back(item(2, 70, 50, 20, 12, layer, share));
        } else {
            items.push_back(item(3, 48, 32, 96, 64, layer, share));
            items.push_back(item(4, 20, 50, 16, 16, layer, share));
            items.push_back(item(4, 80, 10, 30, 30, layer, share));
        }
        return items;
    };
    std::vector<std::vector<DrawItem>> frames;
    frames.push_back(scene(0, 1, false));
    frames.push_back(scene(1, 1, false));
    for (float share : {0.05f, 0.2f, 0.35f, 0.5f, 0.65f, 0.8f, 0.95f}) {
        std::vector<DrawItem> items = scene(1, 1, false);
        std::vector<DrawItem> incoming = scene(2, share, true);
        items.insert(items.end(), incoming.begin(), incoming.end());
        frames.push_back(items);
    }
    frames.push_back(scene(0, 1, true));
    std::vector<std::vector<std::uint8_t>> pixels;
    *allRastered = true;
    for (const auto& items : frames) {
        engine::drawList(
            renderer, items, {96, 64}, [&](engine::TextureId id) { return textures[id]; }, &cache);
        SDL_RenderFlush(renderer);
        *allRastered = *allRastered && cache.lastFrameRastered();
        std::vector<std::uint8_t> frame;
        for (int y = 0; y < kH; ++y) {
            const auto* row = static_cast<const std::uint8_t*>(out->pixels) + out->pitch * y;
            // The colour bytes: the fourth is unused in this format.
            for (int x = 0; x < kW; ++x) frame.insert(frame.end(), row + 4 * x, row + 4 * x + 3);
        }
        pixels.push_back(std::move(frame));
    }
    cache.clear();
    for (auto& [id, t] : textures) SDL_DestroyTexture(t);
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(out);
    return pixels;
}

TEST(DrawHelpers, ACrossFadeDrawnOnSeveralLanesIsTheOneDrawnOnOne) {
    bool rastered = false;
    const auto one = fadeFrames(1, &rastered);
    ASSERT_TRUE(rastered) << "drawn by SDL, not by SoftRaster";
    for (int lanes : {2, 3, 4}) {
        SCOPED_TRACE(lanes);
        const auto several = fadeFrames(lanes, &rastered);
        EXPECT_TRUE(rastered);
        ASSERT_EQ(several.size(), one.size());
        for (std::size_t f = 0; f < one.size(); ++f) {
            ASSERT_EQ(several[f].size(), one[f].size());
            const auto at = std::mismatch(one[f].begin(), one[f].end(), several[f].begin());
            EXPECT_TRUE(at.first == one[f].end())
                << "frame " << f << " differs first at byte " << (at.first - one[f].begin());
        }
    }
}

}  // namespace
