#include "game/host/WebHost.h"

#include <emscripten.h>

#include <span>
#include <string>

#include "engine/base/Log.h"
#include "engine/host/NativeMethodTable.h"
#include "game/host/DesktopHost.h"
#include "game/host/HostSettings.h"

namespace {

constexpr const char* kTag = "host";

// A web page in a new tab; a mailto: link where the page is, which the
// browser hands to the mail program without leaving the game.
// clang-format off
EM_JS(void, openInBrowser, (const char* address, int newTab), {
    var url = UTF8ToString(address);
    if (newTab) window.open(url, "_blank", "noopener");
    else window.location.href = url;
});
// clang-format on

}  // namespace

void installWebHost() {
    // Never destroyed: the page's callbacks may use it until the page goes.
    static auto* table = new engine::host::NativeMethodTable;
    table->clear();
    auto nothing = [](std::span<const std::string>) {};  // no adverts on the web
    table->registerStaticMethod(hostActivityClass, "displayInterstitial", "()V", nothing);
    table->registerStaticMethod(hostActivityClass, "showAd", "()V", nothing);
    table->registerStaticMethod(hostActivityClass, "hideAd", "()V", nothing);
    table->registerStaticMethod(hostActivityClass, "openPlayStroreUrl", "()V",
                                [](std::span<const std::string>) { openInBrowser(kGameWebPage, 1); });
    table->registerStaticMethod(hostActivityClass, "sendMail",
                                "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)V",
                                [](std::span<const std::string> arguments) {
                                    std::string why;
                                    const auto url = feedbackMailUrl(arguments[0], arguments[1], arguments[2], &why);
                                    if (!url) {
                                        engine::logWarn(kTag, "sendMail: " + why + "; no mail opened");
                                        return;
                                    }
                                    openInBrowser(url->c_str(), 0);
                                });
    engine::host::installService(table);
}
