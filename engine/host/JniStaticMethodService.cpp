/*
 * Carries static void calls with string arguments from C++ into a Java VM through JNI. Lookup,
 * call and string creation first get the calling thread's environment from currentEnv(), which
 * attaches the thread if needed, and then clear any exception already pending. A lookup yields a
 * StaticMethodInfo tied to the thread that made it, and invokeStaticVoid accepts it only there.
 * Exceptions raised by these operations are cleared before they return. installJavaVm builds the
 * service for a VM and makes it the installed one.
 */
#include "engine/host/JniStaticMethodService.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/base/Log.h"

namespace engine::host {
namespace {

constexpr const char* kTag = "host";

// Detaches, at thread exit, a thread this bridge attached; threads the
// platform attached (SDL's, the JVM's own) are left as they are.
class ThreadDetacher {
public:
    // vm_ is set only after currentEnv() has attached the thread itself, so a thread GetEnv
    // already knew keeps null here. On Android a native thread that ends while still attached
    // aborts the process.
    ~ThreadDetacher() {
        if (vm_ != nullptr) vm_->DetachCurrentThread();
    }
    void attachedTo(JavaVM* vm) noexcept { vm_ = vm; }

private:
    JavaVM* vm_ = nullptr;
};

thread_local ThreadDetacher threadDetacher;

// jni.h on Android declares AttachCurrentThread(JNIEnv**, void*), the JDK's
// (void**, void*); this converts to whichever is asked for.
struct EnvOut {
    JNIEnv** env;
    operator JNIEnv**() const noexcept { return env; }
    operator void**() const noexcept { return reinterpret_cast<void**>(env); }
};

// Clears a pending exception and returns it as text ("" if none). Never
// leaves an exception or a local reference behind.
std::string takePendingException(JNIEnv* env) {
    if (!env->ExceptionCheck()) return {};
    jthrowable thrown = env->ExceptionOccurred();
    // Must come before GetObjectClass and the calls after it: JNI permits few functions while an
    // exception is pending. `thrown` is a reference of its own and outlives the clear.
    env->ExceptionClear();
    std::string text = "unknown exception";
    jclass thrownClass = env->GetObjectClass(thrown);
    jmethodID toString = env->GetMethodID(thrownClass, "toString", "()Ljava/lang/String;");
    // The lookup of toString, the call and the string conversion can each throw in turn; every
    // such path clears the new exception and keeps the fallback text.
    if (toString == nullptr) {
        env->ExceptionClear();
    } else {
        auto description = static_cast<jstring>(env->CallObjectMethod(thrown, toString));
        if (env->ExceptionCheck()) {
            env->ExceptionClear();
        } else if (description != nullptr) {
            if (const char* chars = env->GetStringUTFChars(description, nullptr)) {
                text = chars;
                env->ReleaseStringUTFChars(description, chars);
            } else {
                env->ExceptionClear();
            }
        }
        env->DeleteLocalRef(description);
    }
    env->DeleteLocalRef(thrownClass);
    env->DeleteLocalRef(thrown);
    return text;
}

// An exception left pending by someone else would make every JNI call
// below illegal; clear it, and say so.
void clearForeignException(JNIEnv* env) {
    if (!env->ExceptionCheck()) return;
    logWarn(kTag, "cleared a Java exception left pending before a host call: " + takePendingException(env));
}

}  // namespace

JNIEnv* JniStaticMethodService::currentEnv() {
    if (vm_ == nullptr) return nullptr;
    void* env = nullptr;
    const jint state = vm_->GetEnv(&env, JNI_VERSION_1_6);
    if (state == JNI_OK) return static_cast<JNIEnv*>(env);
    // Only a detached thread can be helped by attaching; any other state, such as an unsupported
    // JNI version, is final.
    if (state != JNI_EDETACHED) {
        logError(kTag, "GetEnv failed with " + std::to_string(state));
        return nullptr;
    }
    JNIEnv* attached = nullptr;
    if (vm_->AttachCurrentThread(EnvOut{&attached}, nullptr) != JNI_OK) {
        logError(kTag, "AttachCurrentThread failed");
        return nullptr;
    }
    // Recorded only once the attach has succeeded. Later calls on this thread get JNI_OK from
    // GetEnv and never come here again.
    threadDetacher.attachedTo(vm_);
    return attached;
}

std::optional<StaticMethodInfo> JniStaticMethodService::findStaticMethod(const std::string& classPath,
                                                                         const std::string& methodName,
                                                                         const std::string& signature) {
    JNIEnv* env = currentEnv();
    if (env == nullptr) return std::nullopt;
    clearForeignException(env);
    // On a thread attached from native code there is no Java caller, so FindClass uses the system
    // class loader, which on Android does not see the app's own classes.
    jclass classID = env->FindClass(classPath.c_str());
    if (classID == nullptr) {
        env->ExceptionClear();  // NoClassDefFoundError
        return std::nullopt;
    }
    jmethodID methodID = env->GetStaticMethodID(classID, methodName.c_str(), signature.c_str());
    if (methodID == nullptr) {
        env->ExceptionClear();  // NoSuchMethodError
        // The caller gets no StaticMethodInfo on this path and so could not delete the class
        // reference itself.
        env->DeleteLocalRef(classID);
        return std::nullopt;
    }
    return StaticMethodInfo{env, classID, methodID, classPath, methodName, signature};
}

bool JniStaticMethodService::invokeStaticVoid(const StaticMethodInfo& method, std::span<const jstring> arguments) {
    JNIEnv* env = currentEnv();
    // A JNIEnv belongs to one thread, so comparing the two is the thread check; classID is a local
    // reference and is valid only on the thread that created it.
    if (env == nullptr || env != method.env || method.classID == nullptr || method.methodID == nullptr) {
        logError(kTag, "refused to call " + method.classPath + "." + method.methodName +
                           " looked up on another thread or not at all");
        return false;
    }
    clearForeignException(env);
    std::vector<jvalue> values(arguments.size());
    for (std::size_t i = 0; i < arguments.size(); ++i) values[i].l = arguments[i];
    // The array form takes a count known only at run time. JNI reads as many values as the
    // signature declares, so this relies on callStaticVoidMethod having matched the count.
    env->CallStaticVoidMethodA(method.classID, method.methodID, values.data());
    if (!env->ExceptionCheck()) return true;
    logWarn(kTag, "host method " + method.classPath + "." + method.methodName + " threw: " + takePendingException(env));
    return false;
}

jstring JniStaticMethodService::makeString(const std::string& modifiedUtf8) {
    JNIEnv* env = currentEnv();
    if (env == nullptr) return nullptr;
    clearForeignException(env);
    jstring text = env->NewStringUTF(modifiedUtf8.c_str());
    if (text == nullptr) logError(kTag, "NewStringUTF failed: " + takePendingException(env));
    return text;
}

void JniStaticMethodService::releaseLocalRef(jobject ref) {
    if (JNIEnv* env = currentEnv()) env->DeleteLocalRef(ref);
}

void installJavaVm(JavaVM* vm) {
    static std::mutex guard;
    static std::unique_ptr<JniStaticMethodService> service;
    const std::lock_guard lock(guard);
    if (service && service->vm() == vm) {
        // Reinstalls the existing service, which matters if another one was installed in between.
        installService(service.get());
        return;
    }
    // The previous one may still be in use on the game thread: keep it alive.
    static std::vector<std::unique_ptr<JniStaticMethodService>> retired;
    // Entries are never taken out, so the list grows by one per change of VM. Until installService
    // below, currentService() can still return the old object, which the move leaves at the same
    // address.
    if (service) retired.push_back(std::move(service));
    service = std::make_unique<JniStaticMethodService>(vm);
    installService(service.get());
}

}  // namespace engine::host
