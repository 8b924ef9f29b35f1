// Which of SDL's renderers the window draws with, and why.
//
// SDL prefers its accelerated renderer (OpenGL on Linux). Where no GPU
// driver is installed, that OpenGL is Mesa drawing on the CPU (llvmpipe,
// softpipe, swrast), which costs many times what SDL's own software renderer
// costs for the same picture, and loads a compiler besides. So a GL that
// names itself as one of those is refused for the software renderer; a real
// GPU keeps the accelerated renderer. SDL_RENDER_DRIVER still forces either.
#pragma once

#include <string>

namespace engine {

// True for the renderer string (GL_RENDERER) of a GL drawn on the CPU.
bool isSoftwareGl(const std::string& glRenderer);

struct RendererChoice {
    bool software = false;
    std::string why;
};

// Before any renderer is made: where the machine has no GPU device at all,
// OpenGL could only be drawn on the CPU, and merely trying it loads Mesa and
// its compiler into the process (tens of MB, which stay). The reason to go
// straight to the software renderer, or empty to try the accelerated one.
std::string noGpuReason(const std::string& asked, bool gpuDevice);

// Whether the machine has a GPU device (Linux: a node under /dev/dri; other
// systems are assumed to have one).
bool hasGpuDevice();

// What to use given the driver SDL_RENDER_DRIVER asks for (empty: none),
// and the accelerated renderer SDL made: its name (SDL_GetRendererInfo;
// empty when there was none) and, for an OpenGL one, GL_RENDERER.
RendererChoice chooseRenderer(const std::string& asked, const std::string& acceleratedName,
                              const std::string& glRenderer);

}  // namespace engine
