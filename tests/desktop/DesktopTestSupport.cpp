/*
 * Reads back what a run leaves behind, so that tests can measure it. PNG files become tightly
 * packed RGBA rows, which the pixel and difference functions index directly; WAV files become
 * interleaved 16-bit samples, which the peak function scans by time. Unreadable files come back as
 * an empty optional for the test to assert on. The log capture stands in for the engine's log sink
 * as long as it lives.
 */
#include "tests/desktop/DesktopTestSupport.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <unistd.h>

namespace desktoptest {

std::optional<Picture> loadPng(const std::string& path) {
    SDL_Surface* loaded = IMG_Load(path.c_str());
    if (!loaded) return std::nullopt;
    // Brings any source format to bytes in R, G, B, A order, which the index sums below rely on.
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(loaded);
    if (!rgba) return std::nullopt;
    Picture p;
    p.width = rgba->w;
    p.height = rgba->h;
    p.rgba.resize(static_cast<std::size_t>(p.width) * static_cast<std::size_t>(p.height) * 4);
    for (int y = 0; y < p.height; ++y) {
        // Copied row by row because SDL's pitch may be wider than the pixels; the padding is
        // dropped.
        const auto* row = static_cast<const std::uint8_t*>(rgba->pixels) + y * rgba->pitch;
        std::copy(row, row + p.width * 4, p.rgba.begin() + static_cast<std::ptrdiff_t>(y) * p.width * 4);
    }
    SDL_FreeSurface(rgba);
    return p;
}

// Points outside are moved to the nearest edge pixel. The picture must have at least one pixel.
Rgb pixelAt(const Picture& p, int x, int y) {
    x = std::clamp(x, 0, p.width - 1);
    y = std::clamp(y, 0, p.height - 1);
    std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(p.width) + static_cast<std::size_t>(x)) * 4;
    return {p.rgba[i], p.rgba[i + 1], p.rgba[i + 2]};
}

// Design y runs up from the bottom and picture rows run down from the top, hence the flip. On a
// 1920 x 1280 picture, design point (240, 160) is pixel (480, 960). Design y 0 gives a row just
// past the end, which `pixelAt` brings back to the last one.
Rgb designPixel(const Picture& p, engine::Vec2 d) {
    int x = static_cast<int>(std::floor(d.x * static_cast<float>(p.width) / 960.0f));
    int y = static_cast<int>(std::floor((640.0f - d.y) * static_cast<float>(p.height) / 640.0f));
    return pixelAt(p, x, y);
}

int colourDistance(Rgb a, Rgb b) { return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)}); }

double meanDifference(const Picture& a, const Picture& b) {
    // Two empty pictures also count as fully different, which keeps the division below from being
    // by zero.
    if (a.width != b.width || a.height != b.height || a.rgba.empty()) return 255;
    double sum = 0;
    std::size_t n = 0;
    for (std::size_t i = 0; i < a.rgba.size(); ++i) {
        if (i % 4 == 3) continue;  // alpha
        sum += std::abs(static_cast<int>(a.rgba[i]) - static_cast<int>(b.rgba[i]));
        ++n;
    }
    return sum / static_cast<double>(n);
}

// A file that cannot be opened gives an empty vector, which `readWav` then turns down as too
// short.
std::vector<std::uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::optional<Wav> readWav(const std::string& path) {
    std::vector<std::uint8_t> b = readFile(path);
    // Reads n bytes as a little-endian number, highest byte first: 34 12 in hex gives 0x1234.
    auto le = [&](std::size_t at, int n) {
        std::uint32_t v = 0;
        for (int i = n - 1; i >= 0; --i) v = v << 8 | b[at + static_cast<std::size_t>(i)];
        return v;
    };
    if (b.size() < 12 || std::string(b.begin(), b.begin() + 4) != "RIFF") return std::nullopt;
    Wav wav;
    std::size_t at = 12;
    while (at + 8 <= b.size()) {
        std::string id(b.begin() + static_cast<std::ptrdiff_t>(at), b.begin() + static_cast<std::ptrdiff_t>(at) + 4);
        std::size_t size = le(at + 4, 4);
        if (id == "fmt ") {
            // Only plain PCM (format 1) with 16 bits a sample is accepted.
            if (le(at + 8, 2) != 1 || le(at + 22, 2) != 16) return std::nullopt;
            wav.channels = static_cast<int>(le(at + 10, 2));
            wav.rate = static_cast<int>(le(at + 12, 4));
        } else if (id == "data") {
            // Cut to the bytes really there, so a header that promises more than the file holds
            // still gives the samples present.
            size = std::min(size, b.size() - at - 8);
            wav.samples.resize(size / 2);
            for (std::size_t i = 0; i < wav.samples.size(); ++i) {
                wav.samples[i] = static_cast<std::int16_t>(le(at + 8 + i * 2, 2));
            }
            // Channels are still 0 if no format chunk came before the data, and the file is then
            // refused.
            return wav.channels > 0 ? std::optional<Wav>(wav) : std::nullopt;
        }
        // RIFF chunks are padded to an even length: a 5-byte chunk moves on by 8 + 5 + 1 = 14.
        at += 8 + size + (size & 1);
    }
    return std::nullopt;
}

int peakBetween(const Wav& wav, double from, double to) {
    // Seconds are cut to whole frames before multiplying by the channels, so the range starts on a
    // first channel. At 44100 Hz in stereo, 0.5 s is sample 44100. An empty range gives a peak of
    // 0.
    auto first = static_cast<std::size_t>(std::max(0.0, from * wav.rate)) * static_cast<std::size_t>(wav.channels);
    auto last = std::min(wav.samples.size(), static_cast<std::size_t>(std::max(0.0, to * wav.rate)) *
                                                 static_cast<std::size_t>(wav.channels));
    int peak = 0;
    for (std::size_t i = first; i < last; ++i) peak = std::max(peak, std::abs(static_cast<int>(wav.samples[i])));
    return peak;
}

std::string tempDir(const std::string& name) {
    const char* base = std::getenv("TMPDIR");
    // The process id and the name keep tests running side by side apart; leftovers under the same
    // path are wiped first.
    std::filesystem::path dir =
        std::filesystem::path(base ? base : "/tmp") / ("melkey-desktop-" + std::to_string(::getpid()) + "-" + name);
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir.string();
}

LogCapture::LogCapture() {
    // The sink holds `this`, so the object must stay where it is while capturing. Lines are stored
    // and not passed on to the previous sink, which the destructor puts back; nested captures must
    // therefore end in reverse order.
    previous_ = engine::setLogSink([this](const engine::LogLine& line) { lines_.push_back(line); });
}

LogCapture::~LogCapture() { engine::setLogSink(previous_); }

// Counts lines, not occurrences: a line holding the fragment twice counts once.
int LogCapture::count(const std::string& fragment) const {
    return static_cast<int>(std::count_if(lines_.begin(), lines_.end(), [&](const engine::LogLine& l) {
        return l.text.find(fragment) != std::string::npos;
    }));
}

std::ostream& operator<<(std::ostream& os, const Rgb& c) {
    return os << "rgb(" << c.r << "," << c.g << "," << c.b << ")";
}

}  // namespace desktoptest
