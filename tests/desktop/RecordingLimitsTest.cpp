// What a file or a run can do to the sound: a sound far longer than a note
// is not decoded, a WAV that lies about its size asks for what it holds, a
// recording of no sound at all is still a valid file, a failed write is one
// line and a failed run, and a recording that would pass the WAV format's
// 4 GB stops taking sound while the run goes on.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/audio/SoundEffectPlayer.h"
#include "engine/backend/common/SoundChecks.h"
#include "engine/backend/headless/HeadlessBackend.h"
#include "engine/run/HeadlessRunner.h"
#include "engine/run/SoundMixdown.h"
#include "engine/script/ScriptRunner.h"
#include "tests/desktop/DesktopTestSupport.h"
#include "tests/desktop/TestScene.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

void put32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

// A 16-bit mono WAV of `frames` samples of a quiet square wave at `rate`,
// with the data size it declares given apart (all ones: "unknown").
Bytes wav(std::uint32_t rate, std::size_t frames, std::uint32_t declaredData) {
    Bytes b(44 + frames * 2, 0);
    std::memcpy(b.data(), "RIFF", 4);
    put32(b, 4, static_cast<std::uint32_t>(b.size() - 8));
    std::memcpy(b.data() + 8, "WAVEfmt ", 8);
    put32(b, 16, 16);
    b[20] = 1;  // PCM
    b[22] = 1;  // mono
    put32(b, 24, rate);
    put32(b, 28, rate * 2);
    b[32] = 2;
    b[34] = 16;
    std::memcpy(b.data() + 36, "data", 4);
    put32(b, 40, declaredData);
    for (std::size_t i = 0; i < frames; ++i) {
        std::int16_t v = (i / 20) % 2 ? 3000 : -3000;
        b[44 + i * 2] = static_cast<std::uint8_t>(v);
        b[45 + i * 2] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(v) >> 8);
    }
    return b;
}

Bytes file(const std::string& path) { return desktoptest::readFile(path); }

// The game's do note, its MP3 frames over and over: about 1.85 s a copy.
Bytes repeatedNote(int copies) {
    Bytes one = file(std::string(MELKEY_ASSET_ROOT) + "/sounds/do.mp3");
    Bytes all;
    for (int i = 0; i < copies; ++i) all.insert(all.end(), one.begin(), one.end());
    return all;
}

struct LengthCase {
    const char* name;
    std::function<Bytes()> bytes;
    double seconds;  // as read from the file, before decoding
    bool decoded;
};

// Each file is measured from its headers, and decoded only if it lasts at
// most 30 s.
TEST(SoundLengthTest, LongSoundsAreMeasuredAndNotDecoded) {
    desktoptest::LogCapture log;
    const LengthCase kCases[] = {
        {"a note the game ships", [] { return repeatedNote(1); }, 1.85, true},
        {"twelve notes in one MP3, 22 s", [] { return repeatedNote(12); }, 22.25, true},
        {"seventeen notes in one MP3, 32 s", [] { return repeatedNote(17); }, 31.5, false},
        {"a 29 s WAV", [] { return wav(8000, 8000 * 29, 8000 * 29 * 2); }, 29, true},
        {"a 31 s WAV", [] { return wav(8000, 8000 * 31, 8000 * 31 * 2); }, 31, false},
        {"a 1.6 KB WAV whose data size says 4 GB", [] { return wav(8000, 780, 0xFFFFFFFFu); }, 0.0975, true},
        {"a WAV whose data size says nothing", [] { return wav(8000, 780, 0); }, 0.0975, true},
    };
    for (const LengthCase& c : kCases) {
        SCOPED_TRACE(c.name);
        Bytes b = c.bytes();
        std::optional<double> seconds = engine::soundSeconds(b);
        ASSERT_TRUE(seconds);
        EXPECT_NEAR(*seconds, c.seconds, 0.1);
        std::string why;
        engine::SoundFault fault = engine::SoundFault::None;
        std::optional<engine::Pcm> pcm = engine::decodeSound(b, &why, &fault);
        EXPECT_EQ(pcm.has_value(), c.decoded) << why;
        EXPECT_EQ(fault, c.decoded ? engine::SoundFault::None : engine::SoundFault::TooLong) << why;
        // Decoded at 48 kHz: as long as the file said (an MP3 less its encoder's padding).
        if (pcm) {
            EXPECT_NEAR(pcm->seconds(), c.seconds, 0.1);
        }
    }
}

// Neither a WAV nor an MP3: the length cannot be read first, so it is not
// decoded either.
TEST(SoundLengthTest, BytesOfNoKnownFormatHaveNoLength) {
    Bytes png = file(std::string(MELKEY_TEST_DATA) + "/pictures/red_40x30.png");
    engine::SoundFault fault = engine::SoundFault::None;
    EXPECT_FALSE(engine::soundSeconds(png, &fault));
    EXPECT_EQ(fault, engine::SoundFault::UnknownFormat);
    fault = engine::SoundFault::None;
    EXPECT_FALSE(engine::decodeSound(png, nullptr, &fault));
    EXPECT_EQ(fault, engine::SoundFault::UnknownFormat);
}

#if !defined(__SANITIZE_ADDRESS__)
// With the address space held to 256 MB, the WAV that says 4 GB still
// decodes: it never asks for more than it holds. (The sanitizers reserve
// terabytes of address space, so this case runs in the plain build.)
TEST(SoundLengthTest, WavClaimingFourGigabytesDecodesUnderAMemoryLimit) {
    Bytes b = wav(8000, 780, 0xFFFFFFFFu);
    engine::decodeSound(wav(8000, 780, 20));  // the decoders are set up before the limit
    auto decodeUnderLimit = [&b] {
        rlimit limit{256u << 20, 256u << 20};
        setrlimit(RLIMIT_AS, &limit);
        std::exit(engine::decodeSound(b) ? 0 : 1);
    };
    EXPECT_EXIT(decodeUnderLimit(), ::testing::ExitedWithCode(0), "");
}
#endif

// The player names a long file in one line, with its length, and never
// hands it to the backend.
TEST(SoundLengthTest, PlayerNamesTheLongFileOnce) {
    std::string dir = desktoptest::tempDir("long-sound");
    std::filesystem::create_directories(dir + "/sounds");
    Bytes b = repeatedNote(17);
    std::FILE* f = std::fopen((dir + "/sounds/long.mp3").c_str(), "wb");
    ASSERT_TRUE(f);
    std::fwrite(b.data(), 1, b.size(), f);
    std::fclose(f);
    desktoptest::LogCapture log;
    engine::HeadlessBackend backend;
    engine::AssetStore assets(dir);
    engine::SoundEffectPlayer player(backend, assets, [&] { return engine::SoundEffectPlayer::Due{backend.now()}; });
    player.playEffect("sounds/long.mp3");
    player.playEffect("sounds/long.mp3");
    EXPECT_EQ(log.count("sounds/long.mp3"), 1);
    EXPECT_EQ(log.count("sound too long: \"sounds/long.mp3\" lasts 32 s"), 1);
    EXPECT_TRUE(backend.soundLog().empty());
    std::filesystem::remove_all(dir);
}

class RecordingTest : public ::testing::Test {
protected:
    RecordingTest() : runner_(MELKEY_TEST_DATA) {
        EXPECT_TRUE(runner_.launch(std::make_unique<desktoptest::TestSceneApp>()));
    }
    ~RecordingTest() override { engine::AutoreleasePool::current().drain(); }

    desktoptest::LogCapture log_;
    engine::HeadlessRunner runner_;
};

// Scripts that play nothing, or do nothing at all, still give a valid WAV
// of the run's length (the sanitizers watch the writes of no samples).
TEST_F(RecordingTest, ScriptsWithoutSoundWriteAValidEmptyRecording) {
    const char* const kScripts[] = {"", "# nothing but a comment\n", "\n\n   \n", "wait 0.25\n"};
    for (const char* text : kScripts) {
        SCOPED_TRACE(text);
        std::string dir = desktoptest::tempDir("silent");
        engine::ScriptParse parse = engine::parseScript(text);
        ASSERT_TRUE(parse.ok()) << parse.errorText();
        double from = runner_.now();
        ASSERT_EQ(engine::runScriptHeadless(parse.script, runner_, dir), 0);
        auto w = desktoptest::readWav(dir + "/sound.wav");
        ASSERT_TRUE(w);
        EXPECT_EQ(w->channels, 2);
        EXPECT_NEAR(static_cast<double>(w->frames()) / 48000.0, runner_.now(), 0.01) << from;
        EXPECT_EQ(desktoptest::peakBetween(*w, 0, 1e9), 0);
        std::filesystem::remove_all(dir);
    }
}

// A full disk: the recording is one line naming the file, and the run fails.
TEST_F(RecordingTest, FailedWriteIsOneLineAndAFailedRun) {
    std::string dir = desktoptest::tempDir("full-disk");
    std::filesystem::create_directories(dir);
    std::filesystem::create_symlink("/dev/full", dir + "/sound.wav");
    engine::ScriptParse parse = engine::parseScript("tap 480 320\nwait 0.5\n");
    ASSERT_TRUE(parse.ok());
    EXPECT_NE(engine::runScriptHeadless(parse.script, runner_, dir), 0);
    EXPECT_EQ(log_.count("sound.wav"), 1);
    EXPECT_EQ(log_.count("cannot write \"" + dir + "/sound.wav\": No space left on device"), 1);
    std::filesystem::remove_all(dir);
}

// Direct writes to a full disk fail too, in the samples or only at fclose.
TEST(WavWriterTest, EveryFailedWriteIsReported) {
    struct Case {
        const char* name;
        std::size_t frames;
    };
    const Case kCases[] = {{"no samples: only fclose fails", 0}, {"a second of samples", 48000}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        desktoptest::LogCapture log;
        engine::Pcm pcm;
        pcm.samples.assign(c.frames * 2, 100);
        EXPECT_FALSE(engine::writeWav("/dev/full", pcm));
        EXPECT_EQ(log.count("cannot write \"/dev/full\""), 1);
    }
}

// A recording that would pass the format's sizes says so once, keeps what
// fits as a valid file and lets the run go on.
TEST(WavWriterTest, RecordingThatWouldPassTheLimitStopsTakingSound) {
    std::string dir = desktoptest::tempDir("wav-limit");
    std::filesystem::create_directories(dir);
    desktoptest::LogCapture log;
    std::vector<std::int16_t> block(2 * 1000, 7);
    {
        engine::WavWriter w(dir + "/sound.wav", 4000 * 4);
        ASSERT_TRUE(w.open());
        for (int i = 0; i < 10; ++i) EXPECT_TRUE(w.write(block.data(), 1000));
        EXPECT_TRUE(w.full());
        EXPECT_TRUE(w.close());
    }
    EXPECT_EQ(log.count("would pass the WAV format's 4 GB"), 1);
    auto wav = desktoptest::readWav(dir + "/sound.wav");
    ASSERT_TRUE(wav);
    EXPECT_EQ(wav->frames(), 4000u);
    EXPECT_EQ(std::filesystem::file_size(dir + "/sound.wav"), 44u + 4000u * 4u);
    std::filesystem::remove_all(dir);
}

}  // namespace
