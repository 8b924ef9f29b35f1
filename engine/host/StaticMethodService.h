// The platform's static-method service: how the game reaches static void
// methods of the host (the Android activity, or C++ stand-ins on the desktop).
// The operations mirror JNI (look up, call, make a string, delete a local
// reference) so the game code reads the same on every platform.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "engine/host/JniTypes.h"

namespace engine::host {

// A looked-up static method. classID is a local reference owned by the
// caller (delete it with deleteLocalRef). env belongs to the thread that
// looked the method up and is only good there; it is null without a JVM.
struct StaticMethodInfo {
    JNIEnv* env = nullptr;
    jclass classID = nullptr;
    jmethodID methodID = nullptr;
    std::string classPath;
    std::string methodName;
    std::string signature;
};

class StaticMethodService {
public:
    virtual ~StaticMethodService() = default;

    // Looks up a static method by slash-separated class path, name and JNI
    // signature. On failure nothing is returned, no reference is held and no
    // exception is left pending; the service logs nothing (callers decide).
    std::optional<StaticMethodInfo> getStaticMethodInfo(std::string_view classPath, std::string_view methodName,
                                                        std::string_view signature);

    // Calls a static void method with no arguments or with strings only; the
    // arguments must match the signature ("(Ljava/lang/String;...)V"), else
    // nothing is called. A Java exception (or a C++ one from a native-table
    // function) is logged and cleared. Returns true when the method ran and
    // returned normally.
    bool callStaticVoidMethod(const StaticMethodInfo& method, std::span<const jstring> arguments = {});

    // Makes a Java string from modified UTF-8. Returns null (and logs) for
    // text NewStringUTF cannot read safely or when the VM is out of memory.
    jstring newStringUtf(std::string_view modifiedUtf8);

    // Deletes a local reference made by this service; null is ignored.
    void deleteLocalRef(jobject ref);

protected:
    // Arguments are checked already: class path is a JNI class path, texts
    // hold no NUL.
    virtual std::optional<StaticMethodInfo> findStaticMethod(const std::string& classPath,
                                                             const std::string& methodName,
                                                             const std::string& signature) = 0;
    // Argument count and types are checked against the signature already.
    virtual bool invokeStaticVoid(const StaticMethodInfo& method, std::span<const jstring> arguments) = 0;
    virtual jstring makeString(const std::string& modifiedUtf8) = 0;
    virtual void releaseLocalRef(jobject ref) = 0;
};

// Owns one local reference and deletes it when it goes out of scope, so an
// early return cannot leak it. reset() releases it explicitly.
template <typename Ref>
class LocalRef {
public:
    LocalRef() = default;
    LocalRef(StaticMethodService& service, Ref ref) noexcept : service_(&service), ref_(ref) {}
    ~LocalRef() { reset(); }

    LocalRef(const LocalRef&) = delete;
    LocalRef& operator=(const LocalRef&) = delete;
    LocalRef(LocalRef&& other) noexcept
        : service_(std::exchange(other.service_, nullptr)), ref_(std::exchange(other.ref_, nullptr)) {}
    LocalRef& operator=(LocalRef&& other) noexcept {
        if (this != &other) {
            reset();
            service_ = std::exchange(other.service_, nullptr);
            ref_ = std::exchange(other.ref_, nullptr);
        }
        return *this;
    }

    Ref get() const noexcept { return ref_; }
    explicit operator bool() const noexcept { return ref_ != nullptr; }

    // Deletes the reference now.
    void reset() noexcept {
        if (service_ != nullptr && ref_ != nullptr) service_->deleteLocalRef(ref_);
        ref_ = nullptr;
    }

    // Gives the reference up without deleting it.
    Ref release() noexcept { return std::exchange(ref_, nullptr); }

private:
    StaticMethodService* service_ = nullptr;
    Ref ref_ = nullptr;
};

// The process-wide service the game uses. Never null: with none installed
// every lookup fails.
StaticMethodService& currentService();

// Installs a service (not owned; it must outlive its use) or, with null,
// none. Returns the one installed before (null if none) so tests can put
// it back.
StaticMethodService* installService(StaticMethodService* service);

}  // namespace engine::host
