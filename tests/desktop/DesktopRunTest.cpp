// The desktop start: a script run headless through it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

#include "engine/run/HeadlessRunner.h"
#include "engine/start/DesktopRun.h"
#include "tests/desktop/DesktopTestSupport.h"
#include "tests/desktop/TestScene.h"

namespace {

// Gives each test an empty folder of its own and captures the log for the test's whole length. The
// folder is removed with the fixture, so everything a test wants to check must be read within its
// body.
class DesktopRunTest : public ::testing::Test {
protected:
    DesktopRunTest() : dir_(desktoptest::tempDir("desktop-run")) {}
    ~DesktopRunTest() override { std::filesystem::remove_all(dir_); }

    // The stream is a temporary, so the file is flushed and closed before the path is returned. A
    // second call in the same test overwrites the first script.
    std::string writeScript(const std::string& text) {
        std::string path = dir_ + "/run.script";
        std::ofstream(path) << text;
        return path;
    }
    // Static, so that it can be handed to `runDesktop` as a plain function; each run gets a fresh
    // application.
    static std::unique_ptr<engine::Application> makeApp() { return std::make_unique<desktoptest::TestSceneApp>(); }

    std::string dir_;
    desktoptest::LogCapture log_;
};

TEST_F(DesktopRunTest, HeadlessScriptWritesItsFiles) {
    engine::DesktopOptions options;
    options.assetRoot = MELKEY_TEST_DATA;
    options.headless = true;
    // The tap comes at 0.2 s, which is why the peak is looked for between 0.2 and 0.3 s. The
    // closing wait carries the recording past that window, to about 0.4 s.
    options.scriptPath = writeScript("wait 0.2\ntap 480 320\nscreenshot pressed\nwait 0.2\n");
    options.outDir = dir_ + "/out";
    EXPECT_EQ(engine::runDesktop(options, &DesktopRunTest::makeApp), 0);
    EXPECT_TRUE(std::filesystem::exists(dir_ + "/out/pressed.png"));
    auto wav = desktoptest::readWav(dir_ + "/out/sound.wav");
    ASSERT_TRUE(wav);
    EXPECT_GT(desktoptest::peakBetween(*wav, 0.2, 0.3), 1000);
}

// The first line is valid, yet nothing runs: the script is refused as a whole, before the output
// folder is made.
TEST_F(DesktopRunTest, BadScriptDoesNotRun) {
    engine::DesktopOptions options;
    options.assetRoot = MELKEY_TEST_DATA;
    options.headless = true;
    options.scriptPath = writeScript("wait 0.2\nfly away\n");
    options.outDir = dir_ + "/out";
    EXPECT_EQ(engine::runDesktop(options, &DesktopRunTest::makeApp), 1);
    EXPECT_EQ(log_.count("line 2: unknown command \"fly\""), 1);
    EXPECT_FALSE(std::filesystem::exists(dir_ + "/out"));
}

TEST_F(DesktopRunTest, HeadlessWithoutAScriptHasNothingToPlayOn) {
    engine::DesktopOptions options;
    options.assetRoot = MELKEY_TEST_DATA;
    options.headless = true;
    // The exit code is 2 here, against 1 for a bad script, so the two failures can be told apart.
    EXPECT_EQ(engine::runDesktop(options, &DesktopRunTest::makeApp), 2);
    EXPECT_EQ(log_.count("nothing to play on"), 1);
}

// The parent's keys between two presses of the button: the gain the
// second press's sound is played at (the sound's own gain is 1).
struct VolumeKeysCase {
    const char* name;
    std::vector<int> keys;  // SDL key codes: '-' 45, '=' 61, '+' 43, 'm' 109
    float gain;
};

// googletest finds this by argument-dependent lookup and prints the case's name in place of its
// raw bytes.
void PrintTo(const VolumeKeysCase& c, std::ostream* os) { *os << c.name; }

// Each press moves the volume by 0.1 within 0 to 1: minus, minus, equals gives 0.9, 0.8, 0.9. Plus
// also ends a mute and still counts as a step, so two minuses, mute and plus end at 0.9. The last
// case presses minus once more than it takes to reach zero.
const VolumeKeysCase kVolumeKeys[] = {
    {"none", {}, 1.0f},
    {"minus", {'-'}, 0.9f},
    {"minus_three_times", {'-', '-', '-'}, 0.7f},
    {"minus_then_plus", {'-', '-', '='}, 0.9f},
    {"plus_at_full", {'+'}, 1.0f},
    {"mute", {'m'}, 0.0f},
    {"mute_and_back", {'m', 'm'}, 1.0f},
    {"mute_ended_by_plus", {'-', '-', 'm', '+'}, 0.9f},
    {"down_to_nothing", {'-', '-', '-', '-', '-', '-', '-', '-', '-', '-', '-'}, 0.0f},
};

class VolumeKeysTest : public ::testing::TestWithParam<VolumeKeysCase> {};

TEST_P(VolumeKeysTest, ScaleTheNextSoundsGain) {
    const VolumeKeysCase& c = GetParam();
    desktoptest::LogCapture log;
    engine::HeadlessRunner runner(MELKEY_TEST_DATA);
    auto app = std::make_unique<desktoptest::TestSceneApp>();
    // Kept because ownership moves to the runner on launch; it is valid only as long as the runner
    // keeps the application.
    desktoptest::TestSceneApp* scene = app.get();
    ASSERT_TRUE(runner.launch(std::move(app)));
    runner.tap(desktoptest::kButtonCentre);
    runner.frame();
    for (int key : c.keys) runner.pressKey(key);
    // Lets the key presses be handled before the second tap starts its sound.
    runner.frame();
    runner.tap(desktoptest::kButtonCentre);
    runner.frame();
    const std::vector<engine::SoundRecord>& sounds = runner.backend().soundLog();
    // An assertion, since the lines below index both records.
    ASSERT_EQ(sounds.size(), 2u);
    EXPECT_FLOAT_EQ(sounds[0].gain, 1.0f);
    EXPECT_NEAR(sounds[1].gain, c.gain, 1e-6);
    // The keys were the volume's: the scene heard none of them.
    EXPECT_TRUE(scene->keysDown().empty());
    // One log line per press, even where the volume is already at its end and stays put.
    EXPECT_EQ(log.count("volume "), static_cast<int>(c.keys.size()));
}

// The names become part of the test names, so they must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Keys, VolumeKeysTest, ::testing::ValuesIn(kVolumeKeys),
                         [](const auto& p) { return std::string(p.param.name); });

// --volume and --mute on a headless script: the recording of one press is
// scaled by the volume, and silent when muted.
TEST_F(DesktopRunTest, VolumeAndMuteReachTheRecording) {
    struct Case {
        const char* name;
        std::optional<int> volume;
        std::optional<bool> muted;
        double ratio;  // of the peak at full volume
    };
    // The full-volume case must stay first: its peak is the measure for the others.
    const Case cases[] = {
        {"full", std::nullopt, std::nullopt, 1.0}, {"half", 50, std::nullopt, 0.5},
        {"a_fifth", 20, std::nullopt, 0.2},        {"none", 0, std::nullopt, 0.0},
        {"muted", std::nullopt, true, 0.0},        {"muted_at_half", 50, true, 0.0},
    };
    const std::string script = writeScript("wait 0.2\ntap 480 320\nwait 1.0\n");
    int fullPeak = 0;
    for (const Case& c : cases) {
        engine::DesktopOptions options;
        options.assetRoot = MELKEY_TEST_DATA;
        options.headless = true;
        options.scriptPath = script;
        // A folder per case, so no case can read the recording of the one before.
        options.outDir = dir_ + "/" + c.name;
        options.volume = c.volume;
        options.muted = c.muted;
        ASSERT_EQ(engine::runDesktop(options, makeApp), 0) << c.name;
        auto wav = desktoptest::readWav(options.outDir + "/sound.wav");
        ASSERT_TRUE(wav) << c.name;
        // Ten seconds reach well past the 1.2 s script; `peakBetween` stops at the last sample.
        const int peak = desktoptest::peakBetween(*wav, 0, 10);
        // Set by the first case alone. If that were silent, the assertion below would stop the
        // test before anything is compared with zero. With a full peak of 10000, half volume must
        // give 4998 to 5002.
        if (fullPeak == 0) fullPeak = peak;
        ASSERT_GT(fullPeak, 1000);
        // A gain of g in the mixer's 1/32768 steps: within a step of g x peak.
        EXPECT_NEAR(peak, c.ratio * fullPeak, 2.0) << c.name;
    }
}

}  // namespace
