// The desktop start: its arguments, and a script run headless through it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/start/DesktopRun.h"
#include "tests/desktop/DesktopTestSupport.h"
#include "tests/desktop/TestScene.h"

namespace {

struct ArgsCase {
    const char* name;
    std::vector<const char*> args;
    bool ok;
    const char* script = "";
    const char* out = "script-out";
    bool headless = false;
    const char* assets = "default-root";
};

void PrintTo(const ArgsCase& c, std::ostream* os) { *os << c.name; }

const ArgsCase kArgs[] = {
    {"none", {}, true},
    {"script", {"--script", "a.txt"}, true, "a.txt"},
    {"everything", {"--script", "s", "--out", "o", "--headless", "--assets", "r"}, true, "s", "o", true, "r"},
    {"headless_only", {"--headless"}, true, "", "script-out", true},
    {"script_without_file", {"--script"}, false},
    {"out_without_dir", {"--script", "s", "--out"}, false},
    {"unknown", {"--fullscreen"}, false},
    {"stray_word", {"play"}, false},
};

class DesktopArgsTest : public ::testing::TestWithParam<ArgsCase> {};

TEST_P(DesktopArgsTest, AreReadOrRefused) {
    const ArgsCase& c = GetParam();
    std::vector<char*> argv{const_cast<char*>("melkey")};
    for (const char* a : c.args) argv.push_back(const_cast<char*>(a));
    engine::DesktopOptions options;
    options.assetRoot = "default-root";
    std::string error;
    EXPECT_EQ(engine::parseDesktopArguments(static_cast<int>(argv.size()), argv.data(), options, &error), c.ok);
    if (!c.ok) {
        EXPECT_FALSE(error.empty());
        return;
    }
    EXPECT_EQ(options.scriptPath, c.script);
    EXPECT_EQ(options.outDir, c.out);
    EXPECT_EQ(options.headless, c.headless);
    EXPECT_EQ(options.assetRoot, c.assets);
}

INSTANTIATE_TEST_SUITE_P(Args, DesktopArgsTest, ::testing::ValuesIn(kArgs),
                         [](const auto& p) { return std::string(p.param.name); });

class DesktopRunTest : public ::testing::Test {
protected:
    DesktopRunTest() : dir_(desktoptest::tempDir("desktop-run")) {}
    ~DesktopRunTest() override { std::filesystem::remove_all(dir_); }

    std::string writeScript(const std::string& text) {
        std::string path = dir_ + "/run.script";
        std::ofstream(path) << text;
        return path;
    }
    static std::unique_ptr<engine::Application> makeApp() { return std::make_unique<desktoptest::TestSceneApp>(); }

    std::string dir_;
    desktoptest::LogCapture log_;
};

TEST_F(DesktopRunTest, HeadlessScriptWritesItsFiles) {
    engine::DesktopOptions options;
    options.assetRoot = MELKEY_TEST_DATA;
    options.headless = true;
    options.scriptPath = writeScript("wait 0.2\ntap 480 320\nscreenshot pressed\nwait 0.2\n");
    options.outDir = dir_ + "/out";
    EXPECT_EQ(engine::runDesktop(options, &DesktopRunTest::makeApp), 0);
    EXPECT_TRUE(std::filesystem::exists(dir_ + "/out/pressed.png"));
    auto wav = desktoptest::readWav(dir_ + "/out/sound.wav");
    ASSERT_TRUE(wav);
    EXPECT_GT(desktoptest::peakBetween(*wav, 0.2, 0.3), 1000);
}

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
    EXPECT_EQ(engine::runDesktop(options, &DesktopRunTest::makeApp), 2);
    EXPECT_EQ(log_.count("nothing to play on"), 1);
}

}  // namespace
