// Pictures of headless frames, drawn by the same code as the window
// (engine/backend/common/DrawList) from the pixels the headless backend
// keeps, so a screenshot shows what the window would.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/backend/headless/HeadlessBackend.h"

namespace engine {

// The frame drawn at width x height (the design area stretched over it):
// RGBA rows, top row first. Nothing when SDL cannot draw.
std::optional<HeadlessBackend::Pixels> renderScreenshot(const HeadlessBackend& backend,
                                                        const std::vector<DrawItem>& items, int width = 960,
                                                        int height = 640);

// The same, saved as a PNG file (RGB). False when it could not be written,
// with the reason in `why` (logged when `why` is null).
bool writeScreenshot(const HeadlessBackend& backend, const std::vector<DrawItem>& items, const std::string& pngPath,
                     int width = 960, int height = 640, std::string* why = nullptr);

}  // namespace engine
