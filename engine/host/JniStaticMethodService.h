// The static-method service on a real JVM (Android, or a desktop JVM in
// tests). Works with the JavaVM handed over by the platform.
#pragma once

#include <jni.h>

#include "engine/host/StaticMethodService.h"

namespace engine::host {

class JniStaticMethodService final : public StaticMethodService {
public:
    explicit JniStaticMethodService(JavaVM* vm) noexcept : vm_(vm) {}

    JavaVM* vm() const noexcept { return vm_; }

    // The JNI environment of the calling thread. A thread the JVM does not
    // know yet is attached, and detached again when it ends. Null when the
    // VM refuses.
    JNIEnv* currentEnv();

protected:
    std::optional<StaticMethodInfo> findStaticMethod(const std::string& classPath, const std::string& methodName,
                                                     const std::string& signature) override;
    bool invokeStaticVoid(const StaticMethodInfo& method, std::span<const jstring> arguments) override;
    jstring makeString(const std::string& modifiedUtf8) override;
    void releaseLocalRef(jobject ref) override;

private:
    JavaVM* vm_;
};

// Makes a process-lifetime JNI service for `vm` the current one (e.g. from
// JNI_OnLoad on Android). Calling it again with another VM replaces it.
void installJavaVm(JavaVM* vm);

}  // namespace engine::host
