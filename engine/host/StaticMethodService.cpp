/*
 * Checks requests for static host methods before a backend sees them, and keeps the pointer to the
 * installed backend. The public methods of StaticMethodService validate their input and then
 * forward to the protected virtual ones. currentService() reads an atomic pointer that
 * installService() swaps, and falls back to a built-in service that finds and calls nothing.
 */
#include "engine/host/StaticMethodService.h"

#include <algorithm>
#include <atomic>
#include <string>

#include "engine/base/Log.h"
#include "engine/host/TextChecks.h"

namespace engine::host {
namespace {

constexpr const char* kTag = "host";

bool hasNul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

// Stands in when no host is installed: every lookup fails.
class NoHostService final : public StaticMethodService {
protected:
    std::optional<StaticMethodInfo> findStaticMethod(const std::string&, const std::string&,
                                                     const std::string&) override {
        return std::nullopt;
    }
    bool invokeStaticVoid(const StaticMethodInfo&, std::span<const jstring>) override { return false; }
    jstring makeString(const std::string&) override { return nullptr; }
    void releaseLocalRef(jobject) override {}
};

NoHostService& noHost() {
    static NoHostService service;
    return service;
}

// A function-local static is initialised on first use, so a service can be installed even during
// the static initialisation of another source file.
std::atomic<StaticMethodService*>& installed() {
    static std::atomic<StaticMethodService*> service{nullptr};
    return service;
}

}  // namespace

std::optional<StaticMethodInfo> StaticMethodService::getStaticMethodInfo(std::string_view classPath,
                                                                         std::string_view methodName,
                                                                         std::string_view signature) {
    // A NUL would make the JVM look up a shorter, different name.
    if (!isJniClassPath(classPath) || methodName.empty() || signature.empty() || hasNul(methodName) ||
        hasNul(signature) || !isModifiedUtf8(methodName) || !isModifiedUtf8(signature)) {
        return std::nullopt;
    }
    // The views need not end in NUL; the std::string copies do, so a backend can pass c_str() on.
    return findStaticMethod(std::string(classPath), std::string(methodName), std::string(signature));
}

bool StaticMethodService::callStaticVoidMethod(const StaticMethodInfo& method, std::span<const jstring> arguments) {
    // "()V" gives 0 and "(Ljava/lang/String;)V" gives 1, while "(I)V" gives nothing and is refused
    // whatever the arguments.
    const std::optional<std::size_t> expected = stringParameterCount(method.signature);
    const std::string where = method.classPath + "." + method.methodName + method.signature;
    if (!expected || *expected != arguments.size()) {
        logError(kTag, "refused to call " + where + " with " + std::to_string(arguments.size()) + " string arguments");
        return false;
    }
    // newStringUtf returns null on failure, so an unchecked result is stopped here instead of
    // reaching the host method as a null parameter.
    if (std::any_of(arguments.begin(), arguments.end(), [](jstring s) { return s == nullptr; })) {
        logError(kTag, "refused to call " + where + " with a null string");
        return false;
    }
    return invokeStaticVoid(method, arguments);
}

jstring StaticMethodService::newStringUtf(std::string_view modifiedUtf8) {
    if (!isModifiedUtf8(modifiedUtf8)) {
        logError(kTag, "refused to make a Java string from text that is not modified UTF-8");
        return nullptr;
    }
    return makeString(std::string(modifiedUtf8));
}

void StaticMethodService::deleteLocalRef(jobject ref) {
    if (ref != nullptr) releaseLocalRef(ref);
}

StaticMethodService& currentService() {
    // Pairs with the release half of the exchange in installService: a thread that sees the
    // pointer also sees the service fully constructed.
    StaticMethodService* service = installed().load(std::memory_order_acquire);
    return service != nullptr ? *service : noHost();
}

StaticMethodService* installService(StaticMethodService* service) {
    // Other threads may still be using the service returned here, so the swap alone does not mean
    // it can be destroyed.
    return installed().exchange(service, std::memory_order_acq_rel);
}

}  // namespace engine::host
