/*
 * Decides between SDL's software and accelerated renderers in two steps that share no state.
 * noGpuReason can settle it before a renderer exists, from a flag such as hasGpuDevice gives;
 * chooseRenderer judges by the names of one already made. In both, a driver asked for outranks
 * what the machine has.
 */
#include "engine/backend/sdl/RendererChoice.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

namespace engine {
namespace {

std::string lower(std::string s) {
    // Taken as unsigned char because std::tolower is undefined for negative values other than EOF.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

}  // namespace

bool isSoftwareGl(const std::string& glRenderer) {
    // Mesa's CPU drivers; the classic one calls itself "Software Rasterizer".
    static const char* const kNames[] = {"llvmpipe", "softpipe", "swrast", "software rasterizer"};
    const std::string name = lower(glRenderer);
    // Found anywhere in the lowered name, so entries in kNames must be lower case: "llvmpipe (LLVM
    // 15)" matches.
    return std::any_of(std::begin(kNames), std::end(kNames),
                       [&](const char* n) { return name.find(n) != std::string::npos; });
}

std::string noGpuReason(const std::string& asked, bool gpuDevice) {
    if (!asked.empty() || gpuDevice) return "";
    return "there is no GPU device (/dev/dri), so OpenGL would be drawn on the CPU";
}

bool hasGpuDevice() {
#ifdef __linux__
    std::error_code error;
    // With the error code, a missing /dev/dri gives an empty loop, hence false, instead of
    // throwing.
    for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", error)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("card", 0) == 0 || name.rfind("renderD", 0) == 0) return true;
    }
    return false;
#else
    return true;
#endif
}

RendererChoice chooseRenderer(const std::string& asked, const std::string& acceleratedName,
                              const std::string& glRenderer) {
    // Any name but "software", in whatever case, counts as accelerated, even on a CPU-drawn GL.
    if (!asked.empty()) {
        return {lower(asked) == "software", "SDL_RENDER_DRIVER=" + asked + " asks for it"};
    }
    if (acceleratedName.empty()) return {true, "there is no accelerated renderer"};
    if (isSoftwareGl(glRenderer)) {
        return {true, "the accelerated renderer (" + acceleratedName + ") is OpenGL drawn on the CPU (\"" + glRenderer +
                          "\"), which costs more than SDL's software renderer"};
    }
    return {false,
            glRenderer.empty() ? acceleratedName + " is accelerated" : "OpenGL on \"" + glRenderer + "\" is a GPU"};
}

}  // namespace engine
