// The main menu's calls into the host, through a real JVM and through the
// desktop's table of native functions: the interstitial before the fade, the
// feedback e-mail with its three texts, and the failure path with no host.
#include <gtest/gtest.h>

#include <functional>

#include "game/host/AdmobHelper.h"
#include "game/host/HostSettings.h"
#include "tests/game/GameTestSupport.h"
#include "tests/host/JvmTestSupport.h"
#include "tests/host/NativeHostRecorder.h"

namespace {

using game::Screen;
using hosttest::RecordedCall;

// The two ways the game reaches a host, behind one face for the table.
struct Host {
    const char* name;
    std::function<void()> install;
    std::function<std::vector<RecordedCall>()> calls;
    std::function<void()> clear;
};

class MenuHostTest : public gametest::GameTest {};

TEST_F(MenuHostTest, MenuButtonsReachTheHost) {
    std::unique_ptr<hosttest::NativeHostRecorder> native;
    const std::vector<Host> hosts = {
        {"JVM",
         [] {
             hosttest::HostJvm::instance().reset();
             hosttest::HostJvm::instance().install();
         },
         [] { return hosttest::HostJvm::instance().recordedCalls(); },
         [] { hosttest::HostJvm::instance().clearRecordedCalls(); }},
        {"native table", [&] { native = std::make_unique<hosttest::NativeHostRecorder>(); },
         [&] { return native->recordedCalls(); }, [&] { native->clearRecordedCalls(); }},
    };
    for (const Host& host : hosts) {
        SCOPED_TRACE(host.name);
        host.install();
        const struct {
            engine::Vec2 button;
            Screen to;
        } leaving[] = {{{400, 190}, Screen::Select}, {{560, 190}, Screen::FreePlay}};
        for (const auto& l : leaving) {
            open(Screen::Menu);
            host.clear();
            runner().tap(l.button);
            // Asked once, and the fade started right after without waiting.
            EXPECT_EQ(host.calls(), (std::vector<RecordedCall>{{"displayInterstitial", {}}}));
            EXPECT_NE(fade(), nullptr);
            settle();
            EXPECT_TRUE(on(l.to));
        }
        open(Screen::Menu);
        host.clear();
        log_.clear();
        runner().tap({770, 70});
        EXPECT_EQ(host.calls(),
                  (std::vector<RecordedCall>{{"sendMail", {supportEmailAddress, "[Android]Melkey", ""}}}));
        EXPECT_EQ(log_.count("get java method error."), 0);
        EXPECT_TRUE(on(Screen::Menu));
    }
    native.reset();
}

TEST_F(MenuHostTest, WithoutAHostNothingIsShownAndTheMenuLogsItsFailure) {
    engine::host::installService(nullptr);
    runner().tap({770, 70});
    EXPECT_EQ(log_.count("get java method error."), 1);
    log_.clear();
    runner().tap({400, 190});
    EXPECT_EQ(log_.count("get java method error."), 0) << "adverts fail quietly";
    EXPECT_NE(fade(), nullptr);
}

}  // namespace
