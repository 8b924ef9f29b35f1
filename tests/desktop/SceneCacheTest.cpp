// The pictures a frame's scenes are drawn through: a screen at rest keeps
// none, a cross-fade keeps its two and blends them (drawn by SoftRaster
// where the output's and the pictures' pixels can be reached, into the
// output's pixels where only those can, else through render targets), and
// the fade's blend is from + (to - from) x alpha / 255, rounded.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

#include "engine/backend/common/DrawList.h"

namespace {

using engine::DrawItem;
using engine::SceneCache;

TEST(BlendBytes, EachByteMovesByItsShareOfTheWayRounded) {
    struct Case {
        std::uint8_t from, to, alpha, expected;
    };
    // expected = round(from + (to - from) * alpha / 255)
    const Case cases[] = {
        {0, 255, 0, 0},     {0, 255, 255, 255},  {200, 10, 255, 10},  {200, 10, 0, 200},  {0, 255, 128, 128},
        {255, 0, 128, 127}, {100, 200, 51, 120}, {10, 20, 1, 10},     {0, 255, 1, 1},     {0, 100, 128, 50},
        {255, 0, 64, 191},  {17, 17, 200, 17},   {40, 240, 191, 190}, {240, 40, 191, 90}, {1, 0, 127, 1},
    };
    // With the widest vectors the processor has, and without them.
    for (bool wide : {true, false}) {
        if (!engine::SoftRaster::useWideVectors(wide) && wide) continue;
        for (const Case& c : cases) {
            // Long enough for whole blocks and a remainder.
            for (std::size_t bytes : {1u, 16u, 37u, 70u}) {
                std::vector<std::uint8_t> from(bytes, c.from), to(bytes, c.to), dest(bytes, 0);
                engine::blendBytes(from.data(), to.data(), dest.data(), bytes, c.alpha);
                for (std::size_t i = 0; i < bytes; ++i) {
                    ASSERT_EQ(dest[i], c.expected) << int(c.from) << " -> " << int(c.to) << " at " << int(c.alpha)
                                                   << ", byte " << i << " of " << bytes << (wide ? ", wide" : "");
                }
            }
        }
    }
    engine::SoftRaster::useWideVectors(true);
}

// A software renderer drawing into a surface of its own, and solid pictures.
class SceneCacheTest : public ::testing::Test {
protected:
    static constexpr int kWidth = 96, kHeight = 64;

    void SetUp() override {
        surface_ = SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 32, SDL_PIXELFORMAT_RGB888);
        ASSERT_NE(surface_, nullptr) << SDL_GetError();
        renderer_ = SDL_CreateSoftwareRenderer(surface_);
        ASSERT_NE(renderer_, nullptr) << SDL_GetError();
    }
    void TearDown() override {
        for (auto& [id, texture] : textures_) SDL_DestroyTexture(texture);
        cache_.clear();
        if (renderer_) SDL_DestroyRenderer(renderer_);
        if (surface_) SDL_FreeSurface(surface_);
    }

    // An opaque picture of one colour, as texture `id` (streaming, so its
    // pixels can be read, when the mode draws with SoftRaster).
    void addColour(engine::TextureId id, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 8, 8, 32, SDL_PIXELFORMAT_RGB888);
        ASSERT_NE(s, nullptr);
        SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, r, g, b));
        if (auto old = textures_.find(id); old != textures_.end()) SDL_DestroyTexture(old->second);
        SDL_Texture* t = nullptr;
        if (mode_ == Mode::Raster) {
            t = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, 8, 8);
            if (t) SDL_UpdateTexture(t, nullptr, s->pixels, s->pitch);
        } else {
            t = SDL_CreateTextureFromSurface(renderer_, s);
        }
        SDL_FreeSurface(s);
        ASSERT_NE(t, nullptr);
        engine::prepareTexture(t);
        textures_[id] = t;
    }

    // The whole design area in one picture, in scene `layer` at its opacity.
    static DrawItem whole(engine::TextureId id, int layer, float layerOpacity) {
        DrawItem item;
        item.texture = id;
        item.centre = {kWidth / 2.0f, kHeight / 2.0f};
        item.size = {static_cast<float>(kWidth), static_cast<float>(kHeight)};
        item.fadeLayer = layer;
        item.layerOpacity = layerOpacity;
        item.opacity = layerOpacity;
        return item;
    }

    void draw(const std::vector<DrawItem>& items) {
        engine::drawList(
            renderer_, items, {static_cast<float>(kWidth), static_cast<float>(kHeight)},
            [this](engine::TextureId id) {
                auto it = textures_.find(id);
                return it == textures_.end() ? nullptr : it->second;
            },
            &cache_);
        SDL_RenderFlush(renderer_);
        EXPECT_EQ(cache_.lastFrameRastered(), mode_ == Mode::Raster);
    }

    enum class Mode { Raster, OutputPixels, RenderTargets };
    static constexpr Mode kModes[] = {Mode::Raster, Mode::OutputPixels, Mode::RenderTargets};
    static const char* nameOf(Mode m) {
        switch (m) {
            case Mode::Raster: return "drawn by SoftRaster into the output's pixels";
            case Mode::OutputPixels: return "blended into the output's pixels";
            case Mode::RenderTargets: break;
        }
        return "blended through render targets";
    }
    void use(Mode m) {
        mode_ = m;
        reachOutput(m != Mode::RenderTargets);
    }
    // Nothing of a fade is kept: no picture and no kept bands.
    bool keepsNothing() {
        return cache_.pictures().empty() && cache_.keptBands(0).pixels.empty() && cache_.keptBands(1).pixels.empty();
    }

    void reachOutput(bool reach) {
        if (reach) {
            cache_.setOutputPixels([this] { return surface_; });
        } else {
            cache_.setOutputPixels(nullptr);
        }
    }

    SDL_Color pixel(int x, int y) const {
        Uint32 v = 0;
        std::memcpy(&v, static_cast<const std::uint8_t*>(surface_->pixels) + surface_->pitch * y + x * 4, 4);
        SDL_Color c{};
        SDL_GetRGB(v, surface_->format, &c.r, &c.g, &c.b);
        return c;
    }

    void expectEverywhere(int r, int g, int b, int tolerance, const char* what) {
        for (int y = 0; y < kHeight; y += 7) {
            for (int x = 0; x < kWidth; x += 5) {
                SDL_Color c = pixel(x, y);
                ASSERT_NEAR(c.r, r, tolerance) << what << " at " << x << "," << y;
                ASSERT_NEAR(c.g, g, tolerance) << what << " at " << x << "," << y;
                ASSERT_NEAR(c.b, b, tolerance) << what << " at " << x << "," << y;
            }
        }
    }

    SDL_Surface* surface_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    std::map<engine::TextureId, SDL_Texture*> textures_;
    SceneCache cache_;
    Mode mode_ = Mode::Raster;
};

constexpr engine::TextureId kRed = 1, kBlue = 2, kGreen = 3;

TEST_F(SceneCacheTest, AFadeBlendsItsTwoScenesAndAScreenAtRestKeepsNoPicture) {
    for (Mode mode : kModes) {
        SCOPED_TRACE(nameOf(mode));
        use(mode);
        addColour(kRed, 255, 0, 0);
        addColour(kBlue, 0, 0, 255);
        draw({whole(kRed, 0, 1)});
        expectEverywhere(255, 0, 0, 0, "at rest");
        EXPECT_TRUE(keepsNothing());
        // The fade's first frame: the incoming scene not yet showing.
        draw({whole(kRed, 1, 1)});
        expectEverywhere(255, 0, 0, 0, "the fade's first frame");
        for (float share : {0.25f, 0.5f, 0.75f, 0.5f}) {
            draw({whole(kRed, 1, 1), whole(kBlue, 2, share)});
            const int alpha = static_cast<int>(std::lround(share * 255));
            expectEverywhere(255 - alpha, 0, alpha, 1, "mid-fade");
            if (mode != Mode::Raster) {
                EXPECT_EQ(cache_.pictures().size(), 2u);
            }
        }
        // The fade is over: the incoming scene at rest, and nothing kept.
        draw({whole(kBlue, 0, 1)});
        expectEverywhere(0, 0, 255, 0, "after the fade");
        EXPECT_TRUE(keepsNothing());
        cache_.clear();
    }
}

TEST_F(SceneCacheTest, AnOutgoingSceneThatChangedSinceItWasShownIsDrawnAgain) {
    for (Mode mode : kModes) {
        SCOPED_TRACE(nameOf(mode));
        use(mode);
        addColour(kRed, 255, 0, 0);
        addColour(kBlue, 0, 0, 255);
        addColour(kGreen, 0, 255, 0);
        draw({whole(kRed, 0, 1)});
        // The window showed red; the scene being left is green by now.
        draw({whole(kGreen, 1, 1), whole(kBlue, 2, 0.5f)});
        expectEverywhere(0, 127, 128, 1, "green to blue, half way");
        // The same outgoing scene as it was shown is taken as shown.
        draw({whole(kRed, 0, 1)});
        draw({whole(kRed, 1, 1), whole(kBlue, 2, 0.5f)});
        expectEverywhere(127, 0, 128, 1, "red to blue, half way");
        cache_.clear();
    }
}

}  // namespace
