// Which renderer the window takes: SDL's software renderer where the
// accelerated one is OpenGL drawn on the CPU, the accelerated one on a GPU,
// and whatever SDL_RENDER_DRIVER names.
#include <gtest/gtest.h>

#include <string>

#include "engine/backend/sdl/RendererChoice.h"

namespace {

// Runs chooseRenderer and noGpuReason over tables of made-up inputs, so no window or GPU is
// needed. Each row of the first table holds a label, three arguments and the expected answer; the
// label goes into the trace, so a failure names its row. The second test does the same for the
// earlier question of whether to try an accelerated renderer at all.
struct Case {
    const char* what;
    const char* asked;
    const char* accelerated;
    const char* glRenderer;
    bool software;
};

// The llvmpipe string appears in two rows: with an empty request it gives software, with "opengl"
// asked it does not, so the request outranks the detection. The AMD string also contains "LLVM",
// so matching on that word alone would fail its row.
const Case kCases[] = {
    {"Mesa llvmpipe", "", "opengl", "llvmpipe (LLVM 15.0.6, 256 bits)", true},
    {"Mesa softpipe", "", "opengl", "softpipe", true},
    {"Mesa swrast", "", "opengles2", "swrast", true},
    {"classic Mesa", "", "opengl", "Software Rasterizer", true},
    {"no accelerated renderer", "", "", "", true},
    {"an Intel GPU", "", "opengl", "Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
    {"an AMD GPU", "", "opengl", "AMD Radeon RX 580 Series (polaris10, LLVM 15.0.6, DRM 3.49, 6.1.0)", false},
    {"an NVIDIA GPU", "", "opengl", "NVIDIA GeForce GTX 1060 6GB/PCIe/SSE2", false},
    {"a renderer that is not OpenGL", "", "direct3d11", "", false},
    {"software forced on a GPU", "software", "opengl", "NVIDIA GeForce GTX 1060 6GB/PCIe/SSE2", true},
    {"software forced, any case", "SOFTWARE", "opengl", "NVIDIA GeForce GTX 1060 6GB/PCIe/SSE2", true},
    {"OpenGL forced on llvmpipe", "opengl", "opengl", "llvmpipe (LLVM 15.0.6, 256 bits)", false},
};

TEST(RendererChoice, SoftwareGlIsRefusedAndTheEnvironmentStillDecides) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        engine::RendererChoice choice = engine::chooseRenderer(c.asked, c.accelerated, c.glRenderer);
        EXPECT_EQ(choice.software, c.software);
        EXPECT_FALSE(choice.why.empty()) << "the choice is logged with its reason";
        if (*c.asked) {
            EXPECT_NE(choice.why.find("SDL_RENDER_DRIVER"), std::string::npos) << choice.why;
        }
    }
}

// Without any GPU device the accelerated renderer is not even tried, unless
// SDL_RENDER_DRIVER names a driver.
TEST(RendererChoice, NoGpuDeviceGoesStraightToSoftware) {
    struct Pre {
        const char* asked;
        bool gpuDevice;
        bool straightToSoftware;
    };
    // Any named driver turns the shortcut off, even "software".
    const Pre cases[] = {{"", false, true}, {"", true, false}, {"opengl", false, false}, {"software", false, false}};
    for (const Pre& c : cases) {
        SCOPED_TRACE(std::string("asked \"") + c.asked + "\", GPU device " + (c.gpuDevice ? "yes" : "no"));
        // The reason doubles as the answer: empty text means carry on, other text means go
        // straight to software.
        EXPECT_EQ(!engine::noGpuReason(c.asked, c.gpuDevice).empty(), c.straightToSoftware);
    }
}

}  // namespace
