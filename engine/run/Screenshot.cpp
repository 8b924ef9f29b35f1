/*
 * Draws a list of draw items at the requested size, with texture pixels looked up in the headless
 * backend, and either returns the image or saves it as a PNG.
 */
#include "engine/run/Screenshot.h"

#include "engine/backend/common/FrameImage.h"

namespace engine {
namespace {

// The lookup holds the backend by reference, so it must not be called once the backend is gone.
PixelLookup pixelsOf(const HeadlessBackend& backend) {
    return [&backend](TextureId id) { return backend.pixelsOf(id); };
}

}  // namespace

std::optional<HeadlessBackend::Pixels> renderScreenshot(const HeadlessBackend& backend,
                                                        const std::vector<DrawItem>& items, int width, int height) {
    return drawFrameImage(items, backend.designResolution(), pixelsOf(backend), width, height);
}

bool writeScreenshot(const HeadlessBackend& backend, const std::vector<DrawItem>& items, const std::string& pngPath,
                     int width, int height, std::string* why) {
    std::optional<RgbaImage> image =
        drawFrameImage(items, backend.designResolution(), pixelsOf(backend), width, height);
    if (!image) {
        if (why) *why = "SDL cannot draw the frame";
        return false;
    }
    return savePng(*image, pngPath, why);
}

}  // namespace engine
