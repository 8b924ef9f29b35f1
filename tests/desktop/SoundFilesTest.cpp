// Sound files: which bytes count as a sound (whole files decode, empty,
// cut-off and foreign ones do not), in the shared decoder and the headless
// backend alike, and the panning both mixers use.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "engine/backend/common/SoundChecks.h"
#include "engine/backend/common/SoundDecoder.h"
#include "engine/backend/headless/HeadlessBackend.h"
#include "tests/desktop/DesktopTestSupport.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

const std::string kData = MELKEY_TEST_DATA;
const std::string kAssets = MELKEY_ASSET_ROOT;

Bytes file(const std::string& path) { return desktoptest::readFile(path); }
Bytes beepWav() { return file(kData + "/sounds/beep.wav"); }
Bytes doMp3() { return file(kAssets + "/sounds/do.mp3"); }
Bytes firstPart(Bytes b, double fraction) {
    b.resize(static_cast<std::size_t>(static_cast<double>(b.size()) * fraction));
    return b;
}

struct SoundCase {
    const char* name;
    std::function<Bytes()> bytes;
    bool isSound;
};

void PrintTo(const SoundCase& c, std::ostream* os) { *os << c.name; }

const SoundCase kCases[] = {
    {"wav_whole", [] { return beepWav(); }, true},
    {"mp3_whole", [] { return doMp3(); }, true},
    {"empty", [] { return Bytes{}; }, false},
    {"wav_first_half", [] { return firstPart(beepWav(), 0.5); }, false},
    {"wav_header_only", [] { return firstPart(beepWav(), 0.03); }, false},
    {"mp3_first_half", [] { return firstPart(doMp3(), 0.5); }, false},
    {"mp3_nine_tenths", [] { return firstPart(doMp3(), 0.9); }, false},
    {"mp3_first_hundred_bytes",
     [] {
         Bytes b = doMp3();
         b.resize(100);
         return b;
     },
     false},
    {"picture", [] { return file(kData + "/pictures/red_40x30.png"); }, false},
    {"text",
     [] {
         std::string t = "not a sound at all";
         return Bytes(t.begin(), t.end());
     },
     false},
    {"zeros", [] { return Bytes(4096, 0); }, false},
};

class SoundBytesTest : public ::testing::TestWithParam<SoundCase> {};

TEST_P(SoundBytesTest, DecoderAndHeadlessBackendAgree) {
    const SoundCase& c = GetParam();
    Bytes bytes = c.bytes();
    std::string why;
    std::optional<engine::Pcm> pcm = engine::decodeSound(bytes, &why);
    EXPECT_EQ(pcm.has_value(), c.isSound) << why;
    if (pcm) {
        EXPECT_GT(pcm->frames(), 0u);
    }
    engine::HeadlessBackend backend;
    engine::SoundId id = backend.loadSound(c.name, bytes);
    EXPECT_EQ(id != 0, c.isSound);
}

INSTANTIATE_TEST_SUITE_P(Files, SoundBytesTest, ::testing::ValuesIn(kCases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(SoundChecks, CutOffFilesSayWhy) {
    using engine::SoundFault;
    struct Case {
        const char* name;
        Bytes bytes;
        SoundFault fault;
    };
    // do.mp3 carries an encoder's Info header that counts its bytes, so half
    // of it is shorter than the header says; half of a WAV ends in its data.
    const Case kCutOff[] = {
        {"half of do.mp3", firstPart(doMp3(), 0.5), SoundFault::Mp3ShorterThanHeader},
        {"half of beep.wav", firstPart(beepWav(), 0.5), SoundFault::WavDataCutOff},
        {"do.mp3", doMp3(), SoundFault::None},
        {"beep.wav", beepWav(), SoundFault::None},
    };
    for (const Case& c : kCutOff) {
        SoundFault fault = SoundFault::None;
        EXPECT_EQ(engine::soundLooksTruncated(c.bytes, &fault), c.fault != SoundFault::None) << c.name;
        EXPECT_EQ(fault, c.fault) << c.name << ": " << engine::soundFaultText(fault);
    }
}

// A cut-off MP3 cut back to its whole frames: no longer cut off, as long as
// the part that was there, and starting on the very samples the whole file
// starts on (the encoder's delay is still taken off).
TEST(SoundChecks, CutOffMp3KeepsItsWholeFrames) {
    const Bytes whole = doMp3();
    std::optional<engine::Pcm> all = engine::decodeSound(whole);
    ASSERT_TRUE(all);
    for (double fraction : {0.5, 0.9, 0.99}) {
        SCOPED_TRACE(fraction);
        std::optional<Bytes> kept = engine::wholeFramesOfCutMp3(firstPart(whole, fraction));
        ASSERT_TRUE(kept);
        engine::SoundFault fault = engine::SoundFault::None;
        EXPECT_FALSE(engine::soundLooksTruncated(*kept, &fault)) << engine::soundFaultText(fault);
        std::string why;
        std::optional<engine::Pcm> pcm = engine::decodeSound(*kept, &why);
        ASSERT_TRUE(pcm) << why;
        // do lasts 1.85 s.
        EXPECT_NEAR(pcm->seconds(), 1.85 * fraction, 0.1);
        ASSERT_GE(pcm->samples.size(), 2 * 4800u);
        EXPECT_TRUE(std::equal(pcm->samples.begin(), pcm->samples.begin() + 2 * 4800, all->samples.begin()))
            << "the first 0.1 s differ";
    }
    // Whole files, and a cut one with no whole frame of sound, are left alone.
    EXPECT_FALSE(engine::wholeFramesOfCutMp3(whole));
    EXPECT_FALSE(engine::wholeFramesOfCutMp3(beepWav()));
    EXPECT_FALSE(engine::wholeFramesOfCutMp3(firstPart(beepWav(), 0.5)));
    EXPECT_FALSE(engine::wholeFramesOfCutMp3(Bytes(whole.begin(), whole.begin() + 100)));
    // An ID3 tag of 1000 bytes cut after 20, and one cut in its own header.
    Bytes tag = {'I', 'D', '3', 4, 0, 0, 0, 0, 7, 104};
    tag.resize(20, 0);
    EXPECT_FALSE(engine::wholeFramesOfCutMp3(tag));
    EXPECT_FALSE(engine::wholeFramesOfCutMp3(Bytes(tag.begin(), tag.begin() + 6)));
}

// A cut-off WAV cut back to its whole sample frames: no longer cut off, as
// long as the data that was there, and starting on the whole file's samples.
TEST(SoundChecks, CutOffWavKeepsItsWholeFrames) {
    const Bytes whole = beepWav();
    std::optional<engine::Pcm> all = engine::decodeSound(whole);
    ASSERT_TRUE(all);
    // beep.wav: a 44-byte header, then 8 kHz mono 16-bit (2 bytes a frame);
    // 0.99 of it ends inside a frame.
    for (double fraction : {0.5, 0.9, 0.99}) {
        SCOPED_TRACE(fraction);
        const Bytes cut = firstPart(whole, fraction);
        std::optional<Bytes> kept = engine::wholeFramesOfCutWav(cut);
        ASSERT_TRUE(kept);
        EXPECT_EQ(kept, engine::wholePartOfCutSound(cut));
        engine::SoundFault fault = engine::SoundFault::None;
        EXPECT_FALSE(engine::soundLooksTruncated(*kept, &fault)) << engine::soundFaultText(fault);
        EXPECT_EQ(kept->size(), 44 + (cut.size() - 44) / 2 * 2);
        std::string why;
        std::optional<engine::Pcm> pcm = engine::decodeSound(*kept, &why);
        ASSERT_TRUE(pcm) << why;
        EXPECT_NEAR(pcm->seconds(), static_cast<double>((cut.size() - 44) / 2) / 8000, 0.001);
        // The first 0.02 s, at the decoder's 48 kHz stereo.
        ASSERT_GE(pcm->samples.size(), 2 * 960u);
        EXPECT_TRUE(std::equal(pcm->samples.begin(), pcm->samples.begin() + 2 * 960, all->samples.begin()))
            << "the first 0.02 s differ";
    }
    // Whole files, MP3s, and a WAV cut in its header are left alone.
    EXPECT_FALSE(engine::wholeFramesOfCutWav(whole));
    EXPECT_FALSE(engine::wholeFramesOfCutWav(firstPart(doMp3(), 0.5)));
    EXPECT_FALSE(engine::wholeFramesOfCutWav(firstPart(whole, 0.02)));
    EXPECT_FALSE(engine::wholeFramesOfCutWav(Bytes(whole.begin(), whole.begin() + 45)));
}

TEST(SoundChecks, EveryNoteFileOfTheGameIsWhole) {
    for (const char* name : {"do", "re", "mi", "fa", "sol", "la", "si", "do2", "43_WAV_C_Sharp", "41_WAV_D_Sharp",
                             "38_WAV_F_Sharp", "36_WAV_G_Sharp", "47_WAV_A_Sharp", "btnReady"}) {
        Bytes bytes = file(kAssets + "/sounds/" + name + ".mp3");
        engine::SoundFault fault = engine::SoundFault::None;
        EXPECT_FALSE(bytes.empty()) << name;
        EXPECT_FALSE(engine::soundLooksTruncated(bytes, &fault)) << name << ": " << engine::soundFaultText(fault);
    }
}

TEST(SoundDecoder, DecodesToFortyEightKilohertzStereo) {
    // beep.wav is 0.1 s of 8 kHz mono.
    std::optional<engine::Pcm> pcm = engine::decodeSound(beepWav());
    ASSERT_TRUE(pcm);
    EXPECT_NEAR(pcm->seconds(), 0.1, 0.002);
    EXPECT_EQ(pcm->samples.size() % 2, 0u);
    // Mono becomes the same on both sides.
    std::size_t middle = pcm->frames() / 2 * 2;
    EXPECT_EQ(pcm->samples[middle], pcm->samples[middle + 1]);
}

struct PanCase {
    float pan;
    int left, right;
};

void PrintTo(const PanCase& c, std::ostream* os) { *os << "pan " << c.pan; }

const PanCase kPans[] = {
    {0.0f, 255, 255},  {-1.0f, 255, 0}, {1.0f, 0, 255}, {0.5f, 128, 255},
    {-0.5f, 255, 128}, {-3.0f, 255, 0}, {7.0f, 0, 255}, {NAN, 255, 255},
};

class PanTest : public ::testing::TestWithParam<PanCase> {};

TEST_P(PanTest, FarSideFades) {
    engine::PanVolumes v = engine::panVolumes(GetParam().pan);
    EXPECT_EQ(v.left, GetParam().left);
    EXPECT_EQ(v.right, GetParam().right);
}

INSTANTIATE_TEST_SUITE_P(Pans, PanTest, ::testing::ValuesIn(kPans));

}  // namespace
