#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/host/DetachedProcess.h"
#include "engine/host/StaticMethodService.h"
#include "game/host/AdmobHelper.h"
#include "game/host/DesktopHost.h"
#include "game/host/HostSettings.h"
#include "game/host/MenuHostCalls.h"
#include "tests/host/HostTestSupport.h"

namespace {

namespace fs = std::filesystem;
using Argv = std::vector<std::string>;

class DesktopHostTest : public testing::Test {
protected:
    void SetUp() override {
        savedAdShowing_ = AdmobHelper::isAdShowing;
        previous_ = engine::host::installService(nullptr);
    }
    void TearDown() override {
        uninstallHost();
        engine::host::installService(previous_);
        AdmobHelper::isAdShowing = savedAdShowing_;
    }

    void installRecordingHost(bool starts = true) {
        installDesktopHost([this, starts](const Argv& argv) {
            launched.push_back(argv);
            return starts;
        });
    }

    std::vector<Argv> launched;
    hosttest::LogCapture log;

private:
    bool savedAdShowing_ = true;
    engine::host::StaticMethodService* previous_ = nullptr;
};

TEST_F(DesktopHostTest, AdvertsDoNothingButTrackTheBanner) {
    installRecordingHost();
    AdmobHelper::hideAd();
    EXPECT_FALSE(AdmobHelper::isAdShowing);
    AdmobHelper::displayInterstitial();
    AdmobHelper::showAd();
    EXPECT_TRUE(AdmobHelper::isAdShowing);
    EXPECT_TRUE(launched.empty());
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(DesktopHostTest, PraiseOpensTheWebPage) {
    installRecordingHost();
    praiseHost();
    EXPECT_EQ(launched, (std::vector<Argv>{{"xdg-open", kGameWebPage}}));
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(DesktopHostTest, EmailOpensTheMailProgramWithSeparateArguments) {
    installRecordingHost();
    emailHost();
    EXPECT_EQ(launched,
              (std::vector<Argv>{{"xdg-email", "--subject", "[Android]Melkey", "--body", "", supportEmailAddress}}));
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(DesktopHostTest, AProgramThatDoesNotStartIsLoggedNotFatal) {
    installRecordingHost(false);
    emailHost();
    praiseHost();
    EXPECT_EQ(launched.size(), 2u);
    EXPECT_EQ(log.formatted(), (std::vector<std::string>{"W/host: xdg-email did not start; is xdg-utils installed?",
                                                         "W/host: xdg-open did not start; is xdg-utils installed?"}));
}

// Calls the desktop sendMail directly with other texts than the game's.
void sendMail(const std::array<std::string, 3>& texts) {
    engine::host::StaticMethodService& host = engine::host::currentService();
    const auto method = host.getStaticMethodInfo(hostActivityClass, "sendMail",
                                                 "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)V");
    ASSERT_TRUE(method);
    engine::host::LocalRef<jclass> classRef(host, method->classID);
    engine::host::LocalRef<jstring> a(host, host.newStringUtf(texts[0]));
    engine::host::LocalRef<jstring> b(host, host.newStringUtf(texts[1]));
    engine::host::LocalRef<jstring> c(host, host.newStringUtf(texts[2]));
    const std::array<jstring, 3> arguments{a.get(), b.get(), c.get()};
    host.callStaticVoidMethod(*method, arguments);
}

TEST_F(DesktopHostTest, SendMailRefusesWhatCannotGoIntoArgvSafely) {
    installRecordingHost();
    const std::array<std::string, 3> refused[] = {
        {"--attach=/etc/passwd", "s", "b"},  // would read as an option
        {"", "s", "b"},
        {"a@b", "nul \xC0\x80 inside", "b"},  // modified UTF-8 only
        {"a@b", "s", "\xED\xA0\xBC\xED\xBE\xB9"},
    };
    for (const auto& texts : refused) sendMail(texts);
    EXPECT_TRUE(launched.empty());
    EXPECT_EQ(log.lines().size(), 4u);
}

TEST_F(DesktopHostTest, SwitchedOffTheAdvertsDoNothingAndTheMenuLogs) {
    installRecordingHost();
    uninstallHost();
    AdmobHelper::isAdShowing = true;
    AdmobHelper::hideAd();
    AdmobHelper::displayInterstitial();
    EXPECT_TRUE(AdmobHelper::isAdShowing);
    EXPECT_TRUE(log.lines().empty());
    praiseHost();
    emailHost();
    EXPECT_TRUE(launched.empty());
    EXPECT_EQ(log.formatted(),
              (std::vector<std::string>{"D/game: get java method error.", "D/game: get java method error."}));
}

TEST_F(DesktopHostTest, InstallingAgainReplacesTheLauncher) {
    installRecordingHost();
    std::vector<Argv> second;
    installDesktopHost([&](const Argv& argv) {
        second.push_back(argv);
        return true;
    });
    praiseHost();
    EXPECT_TRUE(launched.empty());
    EXPECT_EQ(second.size(), 1u);
}

// A directory put first on PATH for one test, holding fake xdg programs.
class FakePrograms {
public:
    FakePrograms() {
        std::string pattern = (fs::temp_directory_path() / "melkey-host-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        dir_ = pattern;
        const char* path = std::getenv("PATH");
        savedPath_ = path != nullptr ? path : "";
        setenv("PATH", dir_.c_str(), 1);  // nothing else: real xdg tools stay out of reach
    }
    ~FakePrograms() {
        setenv("PATH", savedPath_.c_str(), 1);
        unsetenv("MELKEY_FAKE_OUT");
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
    FakePrograms(const FakePrograms&) = delete;
    FakePrograms& operator=(const FakePrograms&) = delete;

    // A program that writes its arguments, one a line, to a FIFO; reading the
    // FIFO waits for it without any timing.
    std::string addArgumentWriter(const std::string& name) {
        fifo_ = dir_ / "arguments.fifo";
        if (mkfifo(fifo_.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
        setenv("MELKEY_FAKE_OUT", fifo_.c_str(), 1);
        const fs::path program = dir_ / name;
        std::ofstream(program) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$MELKEY_FAKE_OUT\"\n";
        fs::permissions(program, fs::perms::owner_all);
        return program.string();
    }

    std::vector<std::string> readArguments() const {
        std::ifstream in(fifo_);  // blocks until the program opens it
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

private:
    fs::path dir_;
    fs::path fifo_;
    std::string savedPath_;
};

TEST_F(DesktopHostTest, EmailStartsXdgEmailWithoutAShell) {
    FakePrograms programs;
    programs.addArgumentWriter("xdg-email");
    installDesktopHost();
    emailHost();
    EXPECT_EQ(programs.readArguments(),
              (std::vector<std::string>{"--subject", "[Android]Melkey", "--body", "", supportEmailAddress}));
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(DesktopHostTest, PraiseStartsXdgOpen) {
    FakePrograms programs;
    programs.addArgumentWriter("xdg-open");
    installDesktopHost();
    praiseHost();
    EXPECT_EQ(programs.readArguments(), (std::vector<std::string>{kGameWebPage}));
}

TEST_F(DesktopHostTest, MissingXdgProgramsAreLogged) {
    FakePrograms programs;  // an empty PATH directory
    installDesktopHost();
    emailHost();
    praiseHost();
    EXPECT_TRUE(log.contains("W/host: could not start xdg-email: No such file or directory"));
    EXPECT_TRUE(log.contains("W/host: could not start xdg-open: No such file or directory"));
    EXPECT_TRUE(log.contains("W/host: xdg-email did not start"));
}

TEST(DetachedProcess, ArgumentsArriveExactlyAsGiven) {
    FakePrograms programs;
    const std::string writer = programs.addArgumentWriter("melkey-fake-writer");
    const std::vector<std::string> tricky{"a b", "$(echo injected)", "'quoted' \"too\"", "; rm -rf nothing", "*"};
    std::vector<std::string> argv{"melkey-fake-writer"};
    argv.insert(argv.end(), tricky.begin(), tricky.end());
    const auto pid = engine::host::spawnProcess(argv);
    ASSERT_TRUE(pid);
    EXPECT_EQ(programs.readArguments(), tricky);
    int status = 0;
    ASSERT_EQ(waitpid(*pid, &status, 0), *pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(DetachedProcess, TheChildIsReapedSoNoZombieStays) {
    std::promise<int> reaped;
    const auto pid = engine::host::launchDetached({"true"}, [&](int status) { reaped.set_value(status); });
    ASSERT_TRUE(pid);
    const int status = reaped.get_future().get();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // Not even a zombie is left: the pid is no child of ours any more.
    int ignored = 0;
    EXPECT_EQ(waitpid(*pid, &ignored, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

TEST(DetachedProcess, AMissingProgramIsReportedAtOnce) {
    hosttest::LogCapture log;
    EXPECT_FALSE(engine::host::launchDetached({"melkey-no-such-program"}));
    EXPECT_FALSE(engine::host::spawnProcess({}));
    EXPECT_EQ(log.formatted(),
              (std::vector<std::string>{"W/host: could not start melkey-no-such-program: No such file or directory",
                                        "E/host: no program to start"}));
}

}  // namespace
