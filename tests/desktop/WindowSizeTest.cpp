// The first window's size from the usable desktop: the design's 3:2 shape,
// as large as fits in about 80 % of it, never under 960 x 640 where that fits.
#include <gtest/gtest.h>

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

}  // namespace
