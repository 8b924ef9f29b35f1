// Helpers of the desktop tests: pictures and WAV files read back, pixels
// compared, and a log capture.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "engine/backend/headless/HeadlessBackend.h"
#include "engine/base/Log.h"

#ifndef MELKEY_TEST_DATA
#error "MELKEY_TEST_DATA must name the tests/data folder"
#endif

namespace desktoptest {

using Picture = engine::HeadlessBackend::Pixels;

struct Rgb {
    int r = 0, g = 0, b = 0;
};

// A PNG file as RGBA rows (top first), through SDL2_image.
std::optional<Picture> loadPng(const std::string& path);

Rgb pixelAt(const Picture& p, int x, int y);
// The pixel under a design point of a 960 x 640 design stretched over `p`.
Rgb designPixel(const Picture& p, engine::Vec2 design);
// Largest channel difference.
int colourDistance(Rgb a, Rgb b);
// Mean absolute difference over every channel of two same-sized pictures
// (255 when the sizes differ).
double meanDifference(const Picture& a, const Picture& b);

// A 16-bit PCM WAV file.
struct Wav {
    int rate = 0, channels = 0;
    std::vector<std::int16_t> samples;  // interleaved
    std::size_t frames() const { return channels ? samples.size() / channels : 0; }
};
std::optional<Wav> readWav(const std::string& path);
// Peak absolute sample over [from, to) seconds, all channels.
int peakBetween(const Wav& wav, double from, double to);

std::vector<std::uint8_t> readFile(const std::string& path);
std::string tempDir(const std::string& name);

class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    int count(const std::string& fragment) const;
    const std::vector<engine::LogLine>& lines() const { return lines_; }

private:
    engine::LogSink previous_;
    std::vector<engine::LogLine> lines_;
};

std::ostream& operator<<(std::ostream& os, const Rgb& c);

}  // namespace desktoptest
