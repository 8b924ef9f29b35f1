// The first window's size from the usable desktop: the design's 3:2 shape,
// as large as fits in about 80 % of it, never under 960 x 640 where that fits.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "engine/backend/common/WindowSize.h"

namespace {

const engine::Size kDesign{960, 640};

struct SizeCase {
    const char* name;
    engine::PixelSize usable;
    engine::PixelSize expected;
};

void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.name; }

// Expected: the largest 3k x 2k with 3k <= 0.8 W and 2k <= 0.8 H.
const SizeCase kSizes[] = {
    // 80 %: 1536 x 841.6 -> k = 420
    {"full_hd_with_panel", {1920, 1052}, {1260, 840}},
    // 80 %: 3072 x 1728 -> k = 864
    {"uhd", {3840, 2160}, {2592, 1728}},
    // 80 %: 2048 x 1280 -> k = 640
    {"wide_quad", {2560, 1600}, {1920, 1280}},
    // 80 %: 1024 x 640 -> k = 320, the design size itself
    {"wxga", {1280, 800}, {960, 640}},
    // 80 % would be 612 x 408: the design size, which still fits
    {"xga", {1024, 768}, {960, 640}},
    // the design size does not fit: the largest 3:2 that does, k = 266
    {"svga", {800, 600}, {798, 532}},
    {"no_desktop", {0, 0}, {960, 640}},
};

class FirstWindowSizeTest : public ::testing::TestWithParam<SizeCase> {};

TEST_P(FirstWindowSizeTest, FitsTheDesktop) {
    EXPECT_EQ(engine::firstWindowSize(kDesign, GetParam().usable), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Desktops, FirstWindowSizeTest, ::testing::ValuesIn(kSizes),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(FirstWindowSize, IsAlwaysTheDesignShapeAndInsideTheDesktop) {
    for (int w = 320; w <= 4000; w += 37) {
        for (int h = 240; h <= 2400; h += 29) {
            const engine::PixelSize s = engine::firstWindowSize(kDesign, {w, h});
            ASSERT_EQ(s.width * 2, s.height * 3) << w << " x " << h;
            ASSERT_LE(s.width, w) << w << " x " << h;
            ASSERT_LE(s.height, h) << w << " x " << h;
            if (w >= 960 && h >= 640) {
                ASSERT_GE(s.width, 960) << w << " x " << h;
            }
        }
    }
}

// The window a player left, opened again: two displays side by side, the
// left one with a 27-pixel panel along its top.
const std::vector<engine::PixelRect> kDisplays = {{0, 27, 1920, 1053}, {1920, 0, 1280, 1024}};

struct PlaceCase {
    const char* name;
    engine::PixelRect saved;
    std::optional<engine::PixelRect> expected;
};

void PrintTo(const PlaceCase& c, std::ostream* os) { *os << c.name; }

const PlaceCase kPlaces[] = {
    {"as_left", {100, 100, 1260, 840}, engine::PixelRect{100, 100, 1260, 840}},
    {"on_the_second_display", {2000, 100, 960, 640}, engine::PixelRect{2000, 100, 960, 640}},
    // 540 of its 960 columns on the second display, 420 on the first.
    {"over_the_seam", {1500, 100, 960, 640}, engine::PixelRect{1920, 100, 960, 640}},
    {"under_the_panel", {200, 0, 960, 640}, engine::PixelRect{200, 27, 960, 640}},
    {"hanging_off_the_bottom", {300, 900, 960, 640}, engine::PixelRect{300, 440, 960, 640}},
    {"smallest_allowed", {10, 40, 240, 160}, engine::PixelRect{10, 40, 240, 160}},
    {"off_every_display", {5000, 5000, 960, 640}, std::nullopt},
    {"left_of_everything", {-2000, 100, 960, 640}, std::nullopt},
    {"too_narrow", {100, 100, 239, 640}, std::nullopt},
    {"too_low", {100, 100, 960, 159}, std::nullopt},
    {"empty", {100, 100, 0, 0}, std::nullopt},
    {"larger_than_its_display", {0, 0, 5000, 3000}, std::nullopt},
    {"taller_than_the_usable_area", {0, 27, 1260, 1080}, std::nullopt},
};

class RestoredWindowTest : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(RestoredWindowTest, OpensWithinTheDisplaysOrNotAtAll) {
    EXPECT_EQ(engine::restoredWindow(GetParam().saved, kDisplays, kDesign), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Places, RestoredWindowTest, ::testing::ValuesIn(kPlaces),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(RestoredWindow, NoDisplayNoPlace) {
    EXPECT_EQ(engine::restoredWindow({0, 0, 960, 640}, {}, kDesign), std::nullopt);
}

}  // namespace
