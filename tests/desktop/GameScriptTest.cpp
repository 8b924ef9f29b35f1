// The real game played by a script on the headless backend: a key released
// on the free piano is heard in the run's sound track from that moment on.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/run/HeadlessRunner.h"
#include "engine/script/ScriptRunner.h"
#include "game/app/AppLifecycle.h"
#include "tests/desktop/DesktopTestSupport.h"

namespace {

TEST(GameScriptTest, AReleasedKeyIsHeardFromTheReleaseOn) {
    std::string dir = desktoptest::tempDir("game-script");
    engine::HeadlessRunner runner(MELKEY_ASSET_ROOT);
    ASSERT_TRUE(runner.launch(std::unique_ptr<engine::Application>(melkey_app_init(nullptr, nullptr))));
    // Free piano (its click ends long before the key), then do, low on its key.
    engine::ScriptParse parse = engine::parseScript(
        "tap 560 190\n"
        "wait 2.0\n"
        "screenshot free-piano\n"
        "down 87 200\n"
        "wait 0.2\n"
        "up 87 200\n"
        "wait 1.0\n");
    ASSERT_TRUE(parse.ok()) << parse.errorText();
    ASSERT_EQ(engine::runScriptHeadless(parse.script, runner, dir), 0);
    auto wav = desktoptest::readWav(dir + "/sound.wav");
    ASSERT_TRUE(wav);
    // The release comes after 2 s of waiting, one screenshot frame and 0.2 s.
    const double release = 2.0 + runner.frameInterval() + 0.2;
    EXPECT_EQ(desktoptest::peakBetween(*wav, release - 0.5, release - 0.001), 0) << "silence while the key is held";
    for (double t = release; t < release + 0.5; t += 0.1) {
        EXPECT_GT(desktoptest::peakBetween(*wav, t, t + 0.1), 1000) << "the note at " << t - release << " s";
    }
    EXPECT_TRUE(std::filesystem::exists(dir + "/free-piano.png"));
    std::filesystem::remove_all(dir);
}

}  // namespace
