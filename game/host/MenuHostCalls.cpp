#include "game/host/MenuHostCalls.h"

#include <array>

#include "engine/base/Log.h"
#include "engine/host/StaticMethodService.h"
#include "game/host/HostSettings.h"

// Local references are released explicitly: on the game's own thread control
// never returns to the host, so the JVM would never free them and its local
// reference table would overflow after enough presses.

using engine::host::LocalRef;

void praiseHost() { praiseHost(hostActivityClass); }

void emailHost() { emailHost(hostActivityClass); }

void praiseHost(const char* hostClass) {
    engine::host::StaticMethodService& host = engine::host::currentService();
    const auto method = host.getStaticMethodInfo(hostClass, "openPlayStroreUrl", "()V");
    if (!method) {
        engine::logDebug("game", "get java method error.");
        return;
    }
    LocalRef<jclass> classRef(host, method->classID);
    host.callStaticVoidMethod(*method);
    classRef.reset();
}

void emailHost(const char* hostClass) {
    engine::host::StaticMethodService& host = engine::host::currentService();
    const auto method =
        host.getStaticMethodInfo(hostClass, "sendMail", "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)V");
    if (!method) {
        engine::logDebug("game", "get java method error.");
        return;
    }
    LocalRef<jclass> classRef(host, method->classID);
    LocalRef<jstring> recipient(host, host.newStringUtf(supportEmailAddress));
    LocalRef<jstring> subject(host, host.newStringUtf("[Android]Melkey"));
    LocalRef<jstring> body(host, host.newStringUtf(""));
    if (recipient && subject && body) {
        const std::array<jstring, 3> arguments{recipient.get(), subject.get(), body.get()};
        host.callStaticVoidMethod(*method, arguments);
    }
    recipient.reset();
    subject.reset();
    body.reset();
    classRef.reset();
}
