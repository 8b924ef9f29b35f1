#include "game/host/AdmobHelper.h"

#include "engine/host/StaticMethodService.h"
#include "game/host/HostSettings.h"

const char* AppActivityClassName = hostActivityClass;

bool AdmobHelper::isAdShowing = true;

namespace {

// Calls a static ()V method of the host activity; false when the lookup
// failed and nothing was called.
bool callHostActivity(const char* methodName) {
    engine::host::StaticMethodService& host = engine::host::currentService();
    const auto method = host.getStaticMethodInfo(AppActivityClassName, methodName, "()V");
    if (!method) return false;
    engine::host::LocalRef<jclass> classRef(host, method->classID);
    host.callStaticVoidMethod(*method);
    classRef.reset();
    return true;
}

}  // namespace

void AdmobHelper::showAd() {
    if (!callHostActivity("showAd")) return;
    isAdShowing = true;
}

void AdmobHelper::hideAd() {
    if (!callHostActivity("hideAd")) return;
    isAdShowing = false;
}

void AdmobHelper::displayInterstitial() { callHostActivity("displayInterstitial"); }
