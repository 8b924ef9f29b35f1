// Headless screenshots (drawn with the window's code) have the right
// colours at the right places; the sound mixdown puts sounds at their times
// and honours pauses, gain and pan; a script runs end to end headless.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/run/HeadlessRunner.h"
#include "engine/run/Screenshot.h"
#include "engine/run/SoundMixdown.h"
#include "engine/script/ScriptRunner.h"
#include "tests/desktop/DesktopTestSupport.h"
#include "tests/desktop/TestScene.h"
#include "tests/support/SoundRecords.h"

namespace {

using desktoptest::colourDistance;
using desktoptest::designPixel;
using desktoptest::Rgb;
using engine::SoundRecord;
using engine::Vec2;

// Expected colours as red, green and blue from 0 to 255; the tests compare against them with
// colourDistance and allow up to 3.
const Rgb kRed{255, 0, 0}, kBlue{0, 0, 255}, kGreen{0, 200, 0}, kBlack{0, 0, 0};

class HeadlessSceneTest : public ::testing::Test {
protected:
    // EXPECT is used because gtest's ASSERT macros return from the function, which a constructor
    // does not allow. After a failed launch the test body therefore still runs.
    HeadlessSceneTest() : runner_(MELKEY_TEST_DATA) {
        EXPECT_TRUE(runner_.launch(std::make_unique<desktoptest::TestSceneApp>()));
    }
    // The destructor body runs before the members are destroyed, so what the pool still holds is
    // released while runner_ and its backend exist.
    ~HeadlessSceneTest() override { engine::AutoreleasePool::current().drain(); }

    // Draws the backend's last frame at any size, so a test that changes the scene must run a
    // frame first. On failure it records the error and gives an empty picture.
    desktoptest::Picture shot(int w, int h) {
        auto p = engine::renderScreenshot(runner_.backend(), runner_.backend().lastFrame(), w, h);
        EXPECT_TRUE(p);
        return p ? *p : desktoptest::Picture{};
    }

    // Declared before runner_, so the capture is in place before the runner is built and outlives
    // it.
    desktoptest::LogCapture log_;
    engine::HeadlessRunner runner_;
};

struct Sample {
    const char* what;
    Vec2 design;
    Rgb colour;
};

// Points are in design units with y up: {5, 5} is at the bottom left and {50, 600} near the top.
// The hidden mark's point is black here and turns half blue once the button has been tapped.
const Sample kScene[] = {
    {"red block", {120, 90}, kRed},      {"red block corner", {5, 5}, kRed},  {"blue block", {860, 520}, kBlue},
    {"button", {480, 320}, kGreen},      {"empty right", {700, 200}, kBlack}, {"empty top left", {50, 600}, kBlack},
    {"hidden mark", {480, 490}, kBlack},
};

TEST_F(HeadlessSceneTest, ScreenshotShowsTheSceneRightWayUpAndStretched) {
    // The design's own size, then one that is wider and flatter, then one that is narrower and
    // taller; the same design points must keep their colours in each.
    for (auto [w, h] : {std::pair{960, 640}, {1200, 400}, {480, 900}}) {
        desktoptest::Picture p = shot(w, h);
        ASSERT_EQ(p.width, w);
        for (const Sample& s : kScene) {
            EXPECT_LE(colourDistance(designPixel(p, s.design), s.colour), 3)
                << s.what << " at " << w << "x" << h << ": " << designPixel(p, s.design);
        }
        // The red block sits at the bottom left of the picture, not the top.
        EXPECT_LE(colourDistance(desktoptest::pixelAt(p, 2, h - 3), kRed), 3);
        // Pixel rows count from the top, so a picture drawn upside down would show the red block
        // here.
        EXPECT_LE(colourDistance(desktoptest::pixelAt(p, 2, 2), kBlack), 3);
        // Exact fit: the blue block ends 40 design units from the right edge.
        EXPECT_LE(colourDistance(desktoptest::pixelAt(p, w * 915 / 960, h * 25 / 640), kBlue), 3);
        // The two samples straddle the block's edge at design x 920. At width 1200 they are pixels
        // 1143 and 1156, either side of the edge at 1150.
        EXPECT_LE(colourDistance(desktoptest::pixelAt(p, w * 925 / 960, h * 25 / 640), kBlack), 3);
    }
}

TEST_F(HeadlessSceneTest, LabelTextIsDrawnInWhite) {
    desktoptest::Picture p = shot(960, 640);
    int brightest = 0;
    for (int x = 380; x < 580; ++x) {
        for (int y = 500; y < 540; ++y) {
            Rgb c = desktoptest::pixelAt(p, x, y);
            // Taking the smallest channel makes only near-white pixels score high: pure green or
            // blue gives 0, however bright it is.
            brightest = std::max(brightest, std::min({c.r, c.g, c.b}));
        }
    }
    EXPECT_GE(brightest, 240);
}

TEST_F(HeadlessSceneTest, HalfClearMarkBlendsOverTheBackground) {
    runner_.tap(desktoptest::kButtonCentre);
    // shot() draws the last frame, so one is run after the tap for the picture to show its effect.
    runner_.frame();
    desktoptest::Picture p = shot(960, 640);
    Rgb mark = designPixel(p, {480, 490});
    EXPECT_EQ(mark.r, 0);
    EXPECT_EQ(mark.g, 0);
    // Blue at half strength over black is 255 x 0.5 = 127.5; the tolerance of 3 covers rounding in
    // the blend.
    EXPECT_NEAR(mark.b, 128, 3);
}

TEST_F(HeadlessSceneTest, ScreenshotFileMatchesTheRenderedPicture) {
    std::string dir = desktoptest::tempDir("shot");
    std::string path = dir + "/scene.png";
    ASSERT_TRUE(engine::writeScreenshot(runner_.backend(), runner_.backend().lastFrame(), path));
    auto file = desktoptest::loadPng(path);
    ASSERT_TRUE(file);
    // PNG is lossless and both pictures come from the same frame, so they must agree exactly. This
    // also fixes the file's size at 960 x 640.
    EXPECT_EQ(desktoptest::meanDifference(*file, shot(960, 640)), 0.0);
    // A folder that does not exist must be reported as false.
    EXPECT_FALSE(engine::writeScreenshot(runner_.backend(), runner_.backend().lastFrame(), dir + "/no/such/dir.png"));
    std::filesystem::remove_all(dir);
}

TEST_F(HeadlessSceneTest, ScriptRunsEndToEndAndWritesPicturesAndSound) {
    std::string dir = desktoptest::tempDir("script");
    engine::ScriptParse parse = engine::parseScript(
        "wait 0.5\n"
        "screenshot before\n"
        "tap 480 320   # the green button\n"
        "wait 0.25\n"
        "screenshot after\n"
        "background\n"
        "wait 0.2\n"
        "screenshot away\n"
        "foreground\n"
        "wait 0.1\n");
    ASSERT_TRUE(parse.ok()) << parse.errorText();
    // The tap follows 0.5 s of waiting and the one frame the screenshot takes, the same sum that
    // places the sound in the track.
    double tapTime = 0.5 + runner_.frameInterval();
    ASSERT_EQ(engine::runScriptHeadless(parse.script, runner_, dir), 0);
    auto before = desktoptest::loadPng(dir + "/before.png");
    auto after = desktoptest::loadPng(dir + "/after.png");
    auto away = desktoptest::loadPng(dir + "/away.png");
    ASSERT_TRUE(before && after && away);
    EXPECT_EQ(designPixel(*before, {480, 490}).b, 0);
    EXPECT_NEAR(designPixel(*after, {480, 490}).b, 128, 3);
    // In the background the last frame stays on screen.
    EXPECT_EQ(desktoptest::meanDifference(*after, *away), 0.0);
    auto wav = desktoptest::readWav(dir + "/sound.wav");
    ASSERT_TRUE(wav);
    EXPECT_EQ(wav->rate, 48000);
    EXPECT_EQ(wav->channels, 2);
    // The window stops 1 ms before the tap, so rounding a time to a sample cannot bring the beep's
    // first samples into it.
    EXPECT_EQ(desktoptest::peakBetween(*wav, 0, tapTime - 0.001), 0);
    EXPECT_GT(desktoptest::peakBetween(*wav, tapTime, tapTime + 0.1), 1000);
    // The track runs to the end of the script.
    EXPECT_NEAR(static_cast<double>(wav->frames()) / 48000.0, runner_.now(), 0.01);
    std::filesystem::remove_all(dir);
}

TEST_F(HeadlessSceneTest, ScriptStopsWhenTheGameHasEnded) {
    std::string dir = desktoptest::tempDir("ended");
    engine::ScriptParse parse = engine::parseScript("wait 0.1\nwait 0.1\n");
    runner_.director().end();
    // The frame after end() runs before the script starts, so the script meets a game that is
    // already over and must give a non-zero result.
    runner_.frame();
    EXPECT_NE(engine::runScriptHeadless(parse.script, runner_, dir), 0);
    std::filesystem::remove_all(dir);
}

// The defaults give one beep at full gain, centred and not looped, so a test spells out only what
// it varies.
SoundRecord play(double time, const std::string& file = desktoptest::kBeep, float gain = 1, float pan = 0,
                 bool loop = false) {
    return testsupport::playRecord(time, file, gain, pan, loop);
}

SoundRecord pauseAll(double time) { return testsupport::pauseRecord(time); }

class MixdownTest : public ::testing::Test {
protected:
    // start is the log time that becomes second 0 of the track, and minEnd is on the same clock:
    // 10 and 12 give a track of 2 s.
    engine::Mixdown mix(const std::vector<SoundRecord>& log, double start = 0, double minEnd = 0) {
        return engine::mixSoundLog(log, assets_, start, minEnd);
    }
    // Peak of one channel (0 left, 1 right) over [from, to) seconds.
    static int peak(const engine::Mixdown& m, double from, double to, int channel = -1) {
        auto a = static_cast<std::size_t>(from * 48000), b = static_cast<std::size_t>(to * 48000);
        // A window reaching past the track is cut to what is there; one wholly past the end gives
        // 0, the same as silence.
        b = std::min(b, m.pcm.frames());
        int p = 0;
        for (std::size_t f = a; f < b; ++f) {
            for (int c = 0; c < 2; ++c) {
                // Samples are interleaved, left at f * 2 and right after it; channel -1 takes
                // both. As an int, the absolute value of -32768 fits.
                if (channel < 0 || channel == c) p = std::max(p, std::abs(static_cast<int>(m.pcm.samples[f * 2 + c])));
            }
        }
        return p;
    }

    desktoptest::LogCapture log_;
    engine::AssetStore assets_{MELKEY_TEST_DATA};
};

TEST_F(MixdownTest, SoundAtHalfASecondIsSilentBeforeAndHeardAfter) {
    std::string dir = desktoptest::tempDir("mixdown");
    ASSERT_TRUE(engine::writeSoundMixdown({play(0.5)}, assets_, dir + "/sound.wav"));
    auto wav = desktoptest::readWav(dir + "/sound.wav");
    ASSERT_TRUE(wav);
    EXPECT_EQ(wav->rate, 48000);
    EXPECT_EQ(wav->channels, 2);
    EXPECT_NEAR(static_cast<double>(wav->frames()) / 48000.0, 0.6, 0.002);  // beep.wav lasts 0.1 s
    EXPECT_EQ(desktoptest::peakBetween(*wav, 0, 0.5), 0);
    EXPECT_GT(desktoptest::peakBetween(*wav, 0.5, 0.52), 1000);
    // The beep's last 20 ms are still loud, so the sound was mixed to its end and not cut short.
    EXPECT_GT(desktoptest::peakBetween(*wav, 0.58, 0.6), 1000);
    std::filesystem::remove_all(dir);
}

TEST_F(MixdownTest, PauseCutsSoundsStartedBeforeItButNotAfter) {
    engine::Mixdown m = mix({play(0.5), pauseAll(0.55), play(0.7)});
    EXPECT_EQ(m.sounds, 2);
    EXPECT_GT(peak(m, 0.5, 0.55), 1000);
    // Uncut, the first beep would ring until 0.6 s. The check starts 1 ms after the pause at 0.55
    // s, which leaves room for rounding.
    EXPECT_EQ(peak(m, 0.551, 0.7), 0);
    EXPECT_GT(peak(m, 0.7, 0.8), 1000);
}

TEST_F(MixdownTest, TrackStartsAtTheGivenTimeAndLastsAtLeastUntilTheEnd) {
    engine::Mixdown m = mix({play(10.5)}, 10.0, 12.0);
    EXPECT_NEAR(m.pcm.seconds(), 2.0, 0.001);
    EXPECT_EQ(peak(m, 0, 0.5), 0);
    EXPECT_GT(peak(m, 0.5, 0.6), 1000);
    // The beep lies at 10.5 - 10 = 0.5 s and ends at 0.6 s; the rest, up to 2 s, is silence added
    // to reach minEnd.
    EXPECT_EQ(peak(m, 0.61, 2.0), 0);
}

TEST_F(MixdownTest, LoopRunsUntilThePause) {
    engine::Mixdown m = mix({play(0, desktoptest::kBeep, 1, 0, true), pauseAll(0.35)}, 0, 1.0);
    // The beep lasts 0.1 s, so sound between 0.25 and 0.35 s can only come from its third and
    // fourth passes.
    EXPECT_GT(peak(m, 0.25, 0.35), 1000);
    EXPECT_EQ(peak(m, 0.351, 1.0), 0);
    // A loop without a pause has no end of its own; here minEnd sets the track's length and the
    // loop fills it.
    engine::Mixdown forever = mix({play(0, desktoptest::kBeep, 1, 0, true)}, 0, 1.0);
    EXPECT_GT(peak(forever, 0.9, 1.0), 1000);
}

TEST_F(MixdownTest, GainAndPanAreApplied) {
    engine::Mixdown full = mix({play(0)});
    engine::Mixdown half = mix({play(0, desktoptest::kBeep, 0.5f)});
    // Halving each sample rounds it to a whole number, hence the tolerance of 2.
    EXPECT_NEAR(peak(half, 0, 0.1), peak(full, 0, 0.1) / 2, 2);
    engine::Mixdown right = mix({play(0, desktoptest::kBeep, 1, 1.0f)});
    EXPECT_EQ(peak(right, 0, 0.1, 0), 0);
    // Full right pan silences the left channel but leaves the right as loud as in the centre:
    // panning takes away from one side and does not boost the other.
    EXPECT_EQ(peak(right, 0, 0.1, 1), peak(full, 0, 0.1, 1));
}

TEST_F(MixdownTest, MissingAndBrokenFilesAreSkippedAndCounted) {
    engine::Mixdown m = mix({play(0, "sounds/missing.mp3"), play(0, "pictures/red_40x30.png"), play(0.2)});
    // A file that does not exist and one that cannot be decoded as sound both count as missing,
    // and neither stops the later beep.
    EXPECT_EQ(m.missing, 2);
    EXPECT_EQ(m.sounds, 1);
    EXPECT_GT(peak(m, 0.2, 0.3), 1000);
}

// Twelve beeps at once sum to several times full scale: the limiter holds
// the track under full scale, and nothing wraps round to the other sign.
TEST_F(MixdownTest, LoudSumIsLimitedNotWrapped) {
    std::vector<SoundRecord> log(12, play(0));
    engine::Mixdown m = mix(log);
    // clipped tells that the sum was too loud before limiting, so it is set even though no
    // finished sample sits at full scale.
    EXPECT_TRUE(m.clipped);
    EXPECT_EQ(m.fullScaleSamples, 0);
    int most = 0;
    for (std::int16_t s : m.pcm.samples) most = std::max(most, static_cast<int>(s));
    // The lower bound makes sure the limiter keeps the track loud and does not simply turn it far
    // down.
    EXPECT_GT(most, 24000);
    EXPECT_LT(most, 32767);
}

}  // namespace
