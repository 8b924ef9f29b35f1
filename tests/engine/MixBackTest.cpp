// A voice mixed into frames already mixed (what an output whose server
// still queues them writes again) must sound exactly as if it had been
// there when they were first mixed: the frames written again, and every
// frame after them, equal a mix that had the voice from its start frame,
// the limiter's state and a voice giving way included.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "engine/mix/Mixer.h"

namespace {

using engine::Mixer;

constexpr int kRate = 48000;

// A stereo tone of `frames` frames, the sides apart so a swap would show.
std::vector<std::int16_t> tone(int frames, double hz, double amplitude) {
    std::vector<std::int16_t> s(static_cast<std::size_t>(frames) * 2);
    for (int f = 0; f < frames; ++f) {
        const double x = amplitude * std::sin(2 * M_PI * hz * f / kRate);
        s[static_cast<std::size_t>(f) * 2] = static_cast<std::int16_t>(std::lround(x));
        s[static_cast<std::size_t>(f) * 2 + 1] = static_cast<std::int16_t>(std::lround(-0.5 * x));
    }
    return s;
}

struct Case {
    const char* name;
    int background;         // voices sounding from frame 0
    double loudness;        // each one's amplitude
    std::int64_t mixed;     // frames mixed before the voice comes
    std::int64_t asked;     // its start frame (kAsSoonAsPossible: at once)
    std::int64_t earliest;  // the first frame the output can still change
    int capacity;           // frames the output can take written again
    std::int64_t start;     // where it must sound from
    bool late;
    int rewritten;  // frames written again
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

const Case kCases[] = {
    {"AmongQueuedFrames", 2, 6000, 1000, 900, 850, 4096, 900, false, 100},
    {"BeforeTheEarliestStartsThere", 2, 6000, 1000, 700, 850, 4096, 850, true, 150},
    {"BeyondTheCapacityStartsWhereItReaches", 2, 6000, 1000, 100, 0, 300, 700, true, 300},
    {"NotYetMixedIsLeftToTheNextRender", 2, 6000, 1000, 1200, 850, 4096, 1200, false, 0},
    {"AtOnceIsTheNextFrame", 2, 6000, 1000, Mixer::kAsSoonAsPossible, 850, 4096, 1000, false, 0},
    {"AcrossTheEndOfTheKeptFrames", 2, 6000, Mixer::kHistoryFrames + 40, Mixer::kHistoryFrames - 60,
     Mixer::kHistoryFrames - 100, 4096, Mixer::kHistoryFrames - 60, false, 100},
    {"WhileTheLimiterWorks", 3, 12000, 2000, 1800, 1700, 4096, 1800, false, 200},
    {"AVoiceGivesWay", Mixer::kVoices, 900, 1000, 900, 850, 4096, 900, false, 100},
};

class MixBackTest : public ::testing::TestWithParam<Case> {
protected:
    // Background voices, each its own tone, started on frame 0.
    void startBackground(Mixer& mixer, const Case& c) {
        for (int i = 0; i < c.background; ++i) {
            Mixer::Play p;
            p.sound = {tones_[static_cast<std::size_t>(i)].data(), kLong};
            p.startFrame = 0;
            p.tag = static_cast<std::uint32_t>(i + 1);
            mixer.play(p);
        }
    }
    Mixer::Play newVoice(std::int64_t startFrame) {
        Mixer::Play p;
        p.sound = {note_.data(), kShort};
        p.gains = {0.9f, 0.7f};
        p.startFrame = startFrame;
        p.tag = 100;
        return p;
    }
    // Renders in uneven pieces, as an output asks.
    static void renderInto(Mixer& mixer, std::vector<std::int16_t>& out, std::int64_t from, std::int64_t to) {
        for (std::int64_t f = from; f < to;) {
            const int n = static_cast<int>(std::min<std::int64_t>(to - f, 173));
            mixer.render(out.data() + f * 2, n);
            f += n;
        }
    }

    static constexpr std::int64_t kLong = 20000, kShort = 3000, kTotal = 14000;
    std::vector<std::vector<std::int16_t>> tones_ = std::vector<std::vector<std::int16_t>>(Mixer::kVoices);
    std::vector<std::int16_t> note_ = tone(static_cast<int>(kShort), 523.25, 20000);
};

TEST_P(MixBackTest, SoundsAsIfItHadBeenThereFromItsStart) {
    const Case& c = GetParam();
    for (int i = 0; i < Mixer::kVoices; ++i) {
        tones_[static_cast<std::size_t>(i)] = tone(static_cast<int>(kLong), 110.0 + 37.0 * i, c.loudness);
    }

    // The mix that had the voice from its start frame.
    Mixer reference(kRate);
    startBackground(reference, c);
    std::vector<std::int16_t> expected(static_cast<std::size_t>(kTotal) * 2);
    renderInto(reference, expected, 0, c.start);
    reference.play(newVoice(c.start));
    renderInto(reference, expected, c.start, kTotal);

    Mixer mixer(kRate);
    startBackground(mixer, c);
    std::vector<std::int16_t> heard(static_cast<std::size_t>(kTotal) * 2);
    renderInto(mixer, heard, 0, c.mixed);
    mixer.play(newVoice(c.asked));
    std::vector<std::int16_t> again(static_cast<std::size_t>(c.capacity) * 2);
    const Mixer::Remixed r = mixer.remix(again.data(), c.capacity, c.earliest);
    EXPECT_EQ(r.frames, c.rewritten);
    EXPECT_EQ(mixer.clock(), c.mixed);
    if (r.frames > 0) {
        EXPECT_EQ(r.from + r.frames, c.mixed);
        std::copy(again.begin(), again.begin() + r.frames * 2, heard.begin() + r.from * 2);
    }
    renderInto(mixer, heard, c.mixed, kTotal);

    Mixer::Started started;
    bool found = false;
    while (mixer.takeStarted(started)) {
        if (started.tag != 100) continue;
        found = true;
        EXPECT_EQ(started.frame, c.start);
        EXPECT_EQ(started.late, c.late);
    }
    EXPECT_TRUE(found);
    std::int64_t differing = 0, first = -1;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        if (expected[i] == heard[i]) continue;
        ++differing;
        if (first < 0) first = static_cast<std::int64_t>(i / 2);
    }
    EXPECT_EQ(differing, 0) << "first differing frame " << first;
    if (std::string(c.name) == "WhileTheLimiterWorks") {
        EXPECT_GT(mixer.limitedSamples(), 0);
    }
    if (c.background == Mixer::kVoices) {
        EXPECT_EQ(mixer.stolen(), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, MixBackTest, ::testing::ValuesIn(kCases),
                         [](const auto& c) { return std::string(c.param.name); });

}  // namespace
