// The encoder's delay the web's MP3 decoder keeps before a note's first
// sample: read from the LAME tag of the file's first frame (the encoder's
// delay, plus the 529 frames every MP3 decoder adds), at the rate the sound
// is decoded to, and trimmed off so the note starts on its first sample.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/backend/web/Mp3Lead.h"

namespace {

using engine::web::mp3LeadingFrames;
using engine::web::trimLeadingFrames;

// The bytes of an MP3 file's start: an ID3v2 tag of `id3Size` bytes when
// asked for, a frame header of the given version bits (3 MPEG-1, 2 MPEG-2,
// 0 MPEG-2.5) and rate index, and at `lameAt` bytes into the frame the
// encoder's tag with `delay` (a 12-bit count of frames).
std::vector<std::uint8_t> mp3Start(int version, int rateIndex, int delay, int id3Size = -1, int lameAt = 36,
                                   bool lame = true) {
    std::vector<std::uint8_t> bytes;
    if (id3Size >= 0) {
        // Its size in four 7-bit bytes, then that many bytes of its own.
        bytes = {'I', 'D', '3', 4, 0, 0};
        for (int shift : {21, 14, 7, 0}) bytes.push_back(static_cast<std::uint8_t>((id3Size >> shift) & 0x7f));
        bytes.resize(bytes.size() + static_cast<std::size_t>(id3Size), 0);
    }
    const std::size_t frame = bytes.size();
    // Sync, version, layer III, no CRC; then the bit rate and the rate index.
    bytes.push_back(0xff);
    bytes.push_back(static_cast<std::uint8_t>(0xe0 | (version << 3) | (1 << 1) | 1));
    bytes.push_back(static_cast<std::uint8_t>((9 << 4) | (rateIndex << 2)));
    bytes.push_back(0xc4);
    bytes.resize(frame + static_cast<std::size_t>(lameAt), 0);
    if (lame) {
        const std::string tag = "LAME3.100";
        bytes.insert(bytes.end(), tag.begin(), tag.end());
        // Revision, lowpass, peak, two gains, flags, bit rate: 12 bytes.
        bytes.resize(bytes.size() + 12, 0);
        // The delay's 12 bits, then the padding's (here 1000).
        bytes.push_back(static_cast<std::uint8_t>(delay >> 4));
        bytes.push_back(static_cast<std::uint8_t>(((delay & 0xf) << 4) | (1000 >> 8)));
        bytes.push_back(static_cast<std::uint8_t>(1000 & 0xff));
    }
    bytes.resize(bytes.size() + 200, 0);
    return bytes;
}

struct LeadCase {
    const char* what;
    std::vector<std::uint8_t> bytes;
    int rate;
    std::int64_t frames;
};

TEST(Mp3LeadTest, TheEncodersTagGivesTheFramesBeforeTheFirstSample) {
    // (delay + 529) frames of the file's rate, at the rate decoded to.
    const LeadCase cases[] = {
        {"MPEG-1 at 44.1 kHz, decoded at 48 kHz", mp3Start(3, 0, 576), 48000, (576 + 529) * 48000 / 44100},
        {"MPEG-1 at 44.1 kHz, decoded at 44.1 kHz", mp3Start(3, 0, 576), 44100, 576 + 529},
        {"MPEG-1 at 48 kHz", mp3Start(3, 1, 576), 48000, 576 + 529},
        {"MPEG-1 at 32 kHz", mp3Start(3, 2, 576), 48000, (576 + 529) * 48000 / 32000},
        {"MPEG-2 at 22.05 kHz", mp3Start(2, 0, 576), 48000, (576 + 529) * 48000 / 22050},
        {"MPEG-2.5 at 11.025 kHz", mp3Start(0, 0, 576), 48000, (576 + 529) * 48000 / 11025},
        {"no encoder's delay: the decoder's alone", mp3Start(3, 0, 0), 44100, 529},
        {"the largest delay the tag holds", mp3Start(3, 0, 4095), 44100, 4095 + 529},
        {"after an ID3 tag", mp3Start(3, 0, 576, 1000), 48000, (576 + 529) * 48000 / 44100},
        {"after an empty ID3 tag", mp3Start(3, 0, 576, 0), 44100, 576 + 529},
        {"no encoder's tag", mp3Start(3, 0, 576, -1, 36, false), 48000, 0},
        {"an encoder's tag beyond the first frame's start", mp3Start(3, 0, 576, -1, 420), 48000, 0},
        {"the reserved version", mp3Start(1, 0, 576), 48000, 0},
        {"the reserved rate", mp3Start(3, 3, 576), 48000, 0},
        {"an ID3 tag larger than the file", {'I', 'D', '3', 4, 0, 0, 0, 0x7f, 0, 0}, 48000, 0},
        {"no frame header", std::vector<std::uint8_t>(300, 0x41), 48000, 0},
        {"no bytes", {}, 48000, 0},
    };
    for (const LeadCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(mp3LeadingFrames(c.bytes, c.rate), c.frames);
    }
}

TEST(Mp3LeadTest, AnEncodersTagCutShortIsNoTag) {
    std::vector<std::uint8_t> bytes = mp3Start(3, 0, 576);
    // The tag's name and a few bytes after it, not the delay.
    bytes.resize(4 + 36 + 10);
    EXPECT_EQ(mp3LeadingFrames(bytes, 48000), 0);
}

TEST(Mp3LeadTest, TheGamesNotesKeepAbout25MillisecondsOfDelay) {
    const std::filesystem::path sounds = std::filesystem::path(MELKEY_ASSET_ROOT) / "sounds";
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(sounds)) {
        if (entry.path().extension() != ".mp3") continue;
        SCOPED_TRACE(entry.path().string());
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        const std::int64_t frames = mp3LeadingFrames(bytes, 48000);
        EXPECT_GE(frames, 48000 * 20 / 1000);
        EXPECT_LE(frames, 48000 * 30 / 1000);
        ++files;
    }
    EXPECT_GT(files, 0);
}

struct TrimCase {
    const char* what;
    int frames;
    std::int64_t drop;
    int firstKept;  // the first frame left, -1 when the sound is left whole
};

TEST(Mp3LeadTest, TheDelayIsTrimmedOffTheSoundsStart) {
    const TrimCase cases[] = {
        {"a few frames", 10, 3, 3},          {"one frame", 10, 1, 1},
        {"all but one", 10, 9, 9},           {"none", 10, 0, -1},
        {"a negative count", 10, -4, -1},    {"the whole sound", 10, 10, -1},
        {"more than the sound", 10, 25, -1}, {"an empty sound", 0, 5, -1},
    };
    for (const TrimCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Frame f holds f on the left and -f on the right.
        std::vector<std::int16_t> samples;
        for (int f = 0; f < c.frames; ++f) {
            samples.push_back(static_cast<std::int16_t>(f));
            samples.push_back(static_cast<std::int16_t>(-f));
        }
        const std::vector<std::int16_t> before = samples;
        trimLeadingFrames(samples, c.drop);
        if (c.firstKept < 0) {
            EXPECT_EQ(samples, before);
            continue;
        }
        ASSERT_EQ(samples.size(), static_cast<std::size_t>(c.frames - c.firstKept) * 2);
        EXPECT_EQ(samples[0], c.firstKept);
        EXPECT_EQ(samples[1], -c.firstKept);
        EXPECT_EQ(samples.back(), -(c.frames - 1));
    }
}

}  // namespace
