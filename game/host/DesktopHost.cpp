#include "game/host/DesktopHost.h"

#include <algorithm>
#include <memory>
#include <span>
#include <utility>

#include "engine/base/Log.h"
#include "engine/base/System.h"
#include "engine/host/NativeMethodTable.h"
#include "engine/host/TextChecks.h"
#include "engine/host/UrlLauncher.h"
#include "game/host/HostSettings.h"

namespace {

constexpr const char* kTag = "host";

engine::host::NativeMethodTable& desktopTable() {
    // Never destroyed: the game thread may still use it while the process exits.
    static auto* table = new engine::host::NativeMethodTable;
    return *table;
}

// The launcher the registered methods use; replaced with the host.
std::shared_ptr<engine::host::UrlLauncher>& currentLauncher() {
    static auto* launcher = new std::shared_ptr<engine::host::UrlLauncher>;
    return *launcher;
}

// One address: a local part and a domain around a single '@', with no
// space or control character, and no leading '-' a helper could take for
// an option.
bool isPlainAddress(const std::string& recipient) {
    if (recipient.empty() || recipient.front() == '-') return false;
    const auto at = recipient.find('@');
    if (at == std::string::npos || at == 0 || at + 1 == recipient.size()) return false;
    if (recipient.find('@', at + 1) != std::string::npos) return false;
    return std::none_of(recipient.begin(), recipient.end(),
                        [](char c) { return static_cast<unsigned char>(c) <= 0x20 || c == 0x7F; });
}

void sendMail(engine::host::UrlLauncher& launcher, std::span<const std::string> arguments) {
    std::string why;
    const std::optional<std::string> url = feedbackMailUrl(arguments[0], arguments[1], arguments[2], &why);
    if (!url) {
        engine::logWarn(kTag, "sendMail: " + why + "; no mail opened");
        return;
    }
    launcher.launch(*url, "the mail program");
}

}  // namespace

std::optional<std::string> feedbackMailUrl(const std::string& recipient, const std::string& subject,
                                           const std::string& body, std::string* why) {
    // Modified UTF-8 that is not plain UTF-8 (an encoded NUL, surrogates)
    // means nothing to a mail program.
    for (const std::string* text : {&recipient, &subject, &body}) {
        if (!engine::host::isUtf8(*text)) {
            if (why) *why = "a text is not UTF-8";
            return std::nullopt;
        }
    }
    if (!isPlainAddress(recipient)) {
        if (why) *why = "refused recipient \"" + recipient + "\"";
        return std::nullopt;
    }
    // Encoded, no text can add a header or another recipient to the link.
    std::string url =
        "mailto:" + engine::host::percentEncode(recipient, "@+") + "?subject=" + engine::host::percentEncode(subject);
    if (!body.empty()) url += "&body=" + engine::host::percentEncode(body);
    return url;
}

void installDesktopHost() { installDesktopHost(engine::openUrlWithSystem); }

void installDesktopHost(DesktopOpener opener, DesktopClock clock) {
    engine::host::NativeMethodTable& table = desktopTable();
    table.clear();
    // The old launcher finishes the helper it is starting before it goes.
    currentLauncher() = std::make_shared<engine::host::UrlLauncher>(std::move(opener), std::move(clock));
    std::weak_ptr<engine::host::UrlLauncher> launcher = currentLauncher();
    auto nothing = [](std::span<const std::string>) {};  // no adverts on the desktop
    table.registerStaticMethod(hostActivityClass, "displayInterstitial", "()V", nothing);
    table.registerStaticMethod(hostActivityClass, "showAd", "()V", nothing);
    table.registerStaticMethod(hostActivityClass, "hideAd", "()V", nothing);
    table.registerStaticMethod(hostActivityClass, "openPlayStroreUrl", "()V", [launcher](std::span<const std::string>) {
        if (auto l = launcher.lock()) l->launch(kGameWebPage, "the game's web page");
    });
    table.registerStaticMethod(hostActivityClass, "sendMail",
                               "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)V",
                               [launcher](std::span<const std::string> arguments) {
                                   if (auto l = launcher.lock()) sendMail(*l, arguments);
                               });
    engine::host::installService(&table);
}

void waitForDesktopHelper() {
    if (const auto& launcher = currentLauncher()) launcher->waitUntilIdle();
}

void uninstallHost() {
    engine::host::installService(nullptr);
    desktopTable().clear();
    currentLauncher().reset();
}
