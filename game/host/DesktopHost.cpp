#include "game/host/DesktopHost.h"

#include <memory>
#include <span>
#include <utility>

#include "engine/base/Log.h"
#include "engine/host/DetachedProcess.h"
#include "engine/host/NativeMethodTable.h"
#include "engine/host/TextChecks.h"
#include "game/host/HostSettings.h"

namespace {

constexpr const char* kTag = "host";

engine::host::NativeMethodTable& desktopTable() {
    // Never destroyed: the game thread may still use it while the process exits.
    static auto* table = new engine::host::NativeMethodTable;
    return *table;
}

void start(const DesktopLauncher& launcher, std::vector<std::string> argv) {
    const std::string program = argv.front();
    if (!launcher(argv)) engine::logWarn(kTag, program + " did not start; is xdg-utils installed?");
}

void sendMail(const DesktopLauncher& launcher, std::span<const std::string> arguments) {
    const std::string& recipient = arguments[0];
    const std::string& subject = arguments[1];
    const std::string& body = arguments[2];
    // Modified UTF-8 that is not plain UTF-8 (an encoded NUL, surrogates)
    // cannot go into argv as it is.
    for (const std::string& text : arguments) {
        if (!engine::host::isUtf8(text)) {
            engine::logWarn(kTag, "sendMail: a text is not UTF-8; no mail opened");
            return;
        }
    }
    if (recipient.empty() || recipient.front() == '-') {
        engine::logWarn(kTag, "sendMail: refused recipient \"" + recipient + "\"");
        return;
    }
    start(launcher, {"xdg-email", "--subject", subject, "--body", body, recipient});
}

}  // namespace

void installDesktopHost() {
    installDesktopHost([](const auto& argv) { return engine::host::launchDetached(argv).has_value(); });
}

void installDesktopHost(DesktopLauncher launcher) {
    engine::host::NativeMethodTable& table = desktopTable();
    auto shared = std::make_shared<DesktopLauncher>(std::move(launcher));
    table.clear();
    auto nothing = [](std::span<const std::string>) {};  // no adverts on the desktop
    table.registerStaticMethod(hostActivityClass, "displayInterstitial", "()V", nothing);
    table.registerStaticMethod(hostActivityClass, "showAd", "()V", nothing);
    table.registerStaticMethod(hostActivityClass, "hideAd", "()V", nothing);
    table.registerStaticMethod(hostActivityClass, "openPlayStroreUrl", "()V", [shared](std::span<const std::string>) {
        start(*shared, {"xdg-open", kGameWebPage});
    });
    table.registerStaticMethod(hostActivityClass, "sendMail",
                               "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)V",
                               [shared](std::span<const std::string> arguments) { sendMail(*shared, arguments); });
    engine::host::installService(&table);
}

void uninstallHost() {
    engine::host::installService(nullptr);
    desktopTable().clear();
}
