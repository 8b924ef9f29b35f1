// The one mixer as the scripted run records it: the game's own sounds fed
// through the recording (LogMixer, the code the window's audio callback
// runs too) as a child would play them. A lone note comes out as its file;
// mashing and chords never reach full scale; a pause silences everything;
// the oldest of 32 voices gives way; a due time is a sample.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine/run/SoundMixdown.h"
#include "tests/desktop/DesktopTestSupport.h"
#include "tests/support/SoundRecords.h"

namespace {

using engine::SoundRecord;

constexpr int kRate = 48000;

// Every sound the game plays: the thirteen keys and the click.
const char* const kKeySounds[] = {
    "sounds/do.mp3",
    "sounds/re.mp3",
    "sounds/mi.mp3",
    "sounds/fa.mp3",
    "sounds/sol.mp3",
    "sounds/la.mp3",
    "sounds/si.mp3",
    "sounds/do2.mp3",
    "sounds/43_WAV_C_Sharp.mp3",
    "sounds/41_WAV_D_Sharp.mp3",
    "sounds/38_WAV_F_Sharp.mp3",
    "sounds/36_WAV_G_Sharp.mp3",
    "sounds/47_WAV_A_Sharp.mp3",
};
const char* const kClick = "sounds/btnReady.mp3";

SoundRecord note(double time, const std::string& file, float pan = 0) {
    return testsupport::playRecord(time, file, 1, pan);
}

SoundRecord pause(double time) { return testsupport::pauseRecord(time); }

// A recording of a log, kept in memory, with what the mixer counted.
struct Recording {
    std::vector<std::int16_t> samples;
    int sounds = 0, missing = 0, givenWay = 0;
    std::int64_t fullScale = 0;

    std::int64_t frames() const { return static_cast<std::int64_t>(samples.size() / 2); }
    // Peak over frames [from, to), one side (0 left, 1 right) or both (-1).
    int peak(std::int64_t from, std::int64_t to, int side = -1) const {
        int p = 0;
        for (std::int64_t f = std::max<std::int64_t>(0, from); f < std::min(to, frames()); ++f) {
            for (int c = 0; c < 2; ++c) {
                if (side < 0 || side == c) p = std::max(p, std::abs(static_cast<int>(samples[f * 2 + c])));
            }
        }
        return p;
    }
    int peakSeconds(double from, double to, int side = -1) const {
        return peak(std::llround(from * kRate), std::llround(to * kRate), side);
    }
};

class MixerTest : public ::testing::Test {
protected:
    Recording record(const std::vector<SoundRecord>& log, double end = 0) {
        Recording r;
        engine::LogMixer mixer(assets_, 0, [&](const std::int16_t* s, std::size_t frames) {
            r.samples.insert(r.samples.end(), s, s + frames * 2);
            return true;
        });
        for (const SoundRecord& record : log) mixer.add(record);
        mixer.finish(end);
        r.sounds = mixer.sounds();
        r.missing = mixer.missing();
        r.givenWay = mixer.voicesGivenWay();
        r.fullScale = mixer.fullScaleSamples();
        return r;
    }
    // The file's own samples, decoded as the game decodes them.
    engine::Pcm decoded(const std::string& file) {
        auto bytes = assets_.read(file);
        EXPECT_TRUE(bytes) << file;
        auto pcm = bytes ? engine::decodeSound(*bytes) : std::nullopt;
        EXPECT_TRUE(pcm) << file;
        return pcm ? *pcm : engine::Pcm{};
    }

    desktoptest::LogCapture log_;
    engine::AssetStore assets_{MELKEY_ASSET_ROOT};
};

// A lone note is the file itself: every sample, so its peak too (well
// within 0.1 dB), and no sample is touched by the limiter.
TEST_F(MixerTest, LoneNoteOfEveryKeyIsTheFileUnchanged) {
    std::vector<std::string> files(std::begin(kKeySounds), std::end(kKeySounds));
    files.push_back(kClick);
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        engine::Pcm pcm = decoded(file);
        Recording r = record({note(0.25, file)});
        const std::int64_t at = kRate / 4;
        ASSERT_GE(r.frames(), at + static_cast<std::int64_t>(pcm.frames()));
        EXPECT_EQ(r.peak(0, at), 0);
        int filePeak = 0, mixPeak = r.peak(at, r.frames());
        std::int64_t differing = 0;
        for (std::size_t i = 0; i < pcm.samples.size(); ++i) {
            filePeak = std::max(filePeak, std::abs(static_cast<int>(pcm.samples[i])));
            differing += r.samples[static_cast<std::size_t>(at) * 2 + i] != pcm.samples[i];
        }
        EXPECT_EQ(differing, 0);
        ASSERT_GT(filePeak, 0);
        EXPECT_NEAR(20 * std::log10(static_cast<double>(mixPeak) / filePeak), 0.0, 0.1);
        EXPECT_EQ(r.fullScale, 0);
    }
}

// What a child or a MIDI keyboard can do at once: none of it reaches full
// scale, and every note is still in the mix.
struct Crowd {
    const char* name;
    std::function<std::vector<SoundRecord>()> log;
    int notes;
};

std::vector<SoundRecord> mashing() {
    // 20 presses a second over all the keys, for 3 seconds.
    std::vector<SoundRecord> log;
    for (int i = 0; i < 60; ++i) log.push_back(note(i / 20.0, kKeySounds[i % 13]));
    return log;
}

std::vector<SoundRecord> chords() {
    // Eight-note chords, one every half second, each a different eight.
    std::vector<SoundRecord> log;
    for (int c = 0; c < 6; ++c) {
        for (int k = 0; k < 8; ++k) log.push_back(note(c * 0.5, kKeySounds[(c + k) % 13]));
    }
    return log;
}

std::vector<SoundRecord> chordsWhileMashing() {
    std::vector<SoundRecord> log = mashing();
    std::vector<SoundRecord> more = chords();
    log.insert(log.end(), more.begin(), more.end());
    return log;
}

TEST_F(MixerTest, CrowdsOfNotesNeverReachFullScale) {
    const Crowd kCrowds[] = {
        {"20 presses a second for 3 s", mashing, 60},
        {"eight-note chords", chords, 48},
        {"chords while mashing", chordsWhileMashing, 108},
    };
    for (const Crowd& c : kCrowds) {
        SCOPED_TRACE(c.name);
        Recording r = record(c.log());
        EXPECT_EQ(r.sounds, c.notes);
        EXPECT_EQ(r.missing, 0);
        EXPECT_EQ(r.fullScale, 0);
        // Loud, though: the limiter bends the peaks, it does not mute them.
        EXPECT_GT(r.peakSeconds(0, 3), 16000);
        EXPECT_LT(r.peakSeconds(0, 3), 32767);
    }
}

// A pause halts every voice, the click that started in the same instant
// too, and a halted sound holds no voice afterwards.
TEST_F(MixerTest, PauseHaltsEveryVoiceAndFreesThemAll) {
    // Every voice busy: 31 notes and the click.
    std::vector<SoundRecord> log;
    for (int i = 0; i < 31; ++i) log.push_back(note(0.01 * i, kKeySounds[i % 13]));
    log.push_back(note(0.5, kClick));
    log.push_back(pause(0.5));
    // After the pause, 32 new notes: none has to push another out.
    for (int i = 0; i < 32; ++i) log.push_back(note(1.0, kKeySounds[i % 13]));
    Recording r = record(log);
    EXPECT_GT(r.peakSeconds(0.4, 0.5), 1000);
    EXPECT_EQ(r.peakSeconds(0.5, 1.0), 0);
    EXPECT_GT(r.peakSeconds(1.0, 1.1), 1000);
    EXPECT_EQ(r.givenWay, 0);
}

// The 33rd sound takes the voice of the oldest, which stops on that sample;
// the others ring on. The oldest sounds on the left alone, so the left side
// shows when it stops.
TEST_F(MixerTest, OldestOfThirtyTwoVoicesGivesWay) {
    std::vector<SoundRecord> log{note(0, "sounds/do.mp3", -1.0f)};
    for (int i = 1; i < 32; ++i) log.push_back(note(0.01 * i, kKeySounds[i % 13], 1.0f));
    log.push_back(note(0.5, "sounds/re.mp3", 1.0f));
    Recording r = record(log);
    EXPECT_EQ(r.givenWay, 1);
    EXPECT_GT(r.peak(kRate / 2 - 480, kRate / 2, 0), 100);
    EXPECT_EQ(r.peak(kRate / 2, r.frames(), 0), 0);
    EXPECT_GT(r.peakSeconds(0.5, 0.6, 1), 1000);
}

// A sound due at a time that is no whole frame starts on the nearest frame
// of the recording: the file's first sound lands on that sample exactly.
TEST_F(MixerTest, SoundWithADueTimeLandsOnItsSample) {
    engine::Pcm pcm = decoded("sounds/sol.mp3");
    std::int64_t lead = 0;
    while (lead < static_cast<std::int64_t>(pcm.frames()) && pcm.samples[lead * 2] == 0 &&
           pcm.samples[lead * 2 + 1] == 0) {
        ++lead;
    }
    ASSERT_LT(lead, static_cast<std::int64_t>(pcm.frames()));
    struct Due {
        double seconds;
        std::int64_t frame;
    };
    const Due kDue[] = {{0.0, 0}, {1.0, 48000}, {0.123456, 5926}, {2.5000095, 120000}, {3.7, 177600}};
    for (const Due& d : kDue) {
        SCOPED_TRACE(d.seconds);
        SoundRecord r = note(d.seconds, "sounds/sol.mp3");
        r.timed = true;
        Recording rec = record({r});
        std::int64_t first = 0;
        while (first < rec.frames() && rec.samples[first * 2] == 0 && rec.samples[first * 2 + 1] == 0) ++first;
        EXPECT_EQ(first, d.frame + lead);
    }
}

}  // namespace
