/*
 * Runs one JVM for the whole test process and lets tests look into it: which calls the Java
 * recorder saw, what the JVM printed, and how many local references a thread holds. The first call
 * of HostJvm::instance starts the JVM with JNI checks on, prepares JVMTI and installs the service.
 * Questions about calls go to static Java methods through a short-lived Recorder, while printed
 * text stays on the native side behind a mutex. An error in the support code itself aborts the
 * process instead of failing one test.
 */
#include "tests/host/JvmTestSupport.h"

#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <utility>

namespace hosttest {
namespace {

// Guards output(). Both are made on first use, so they exist however early the JVM prints.
std::mutex& outputMutex() {
    static std::mutex mutex;
    return mutex;
}

std::string& output() {
    static std::string text;
    return text;
}

// The JVM prints through this (the "vfprintf" option) instead of stdout.
jint JNICALL captureJvmOutput(FILE*, const char* format, va_list arguments) {
    // Formatting uses up a va_list, so the length is measured on a copy and the original is kept
    // for the real pass.
    va_list measure;
    va_copy(measure, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (length <= 0) return length;
    // One byte more for the terminator that vsnprintf writes: a text of 3 characters gets 4 bytes,
    // and pop_back brings it back to 3.
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, arguments);
    text.pop_back();
    const std::lock_guard lock(outputMutex());
    output() += text;
    return length;
}

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "JvmTestSupport: %s\n", what.c_str());
    std::abort();
}

JavaVM* startJvm() {
    // The options hold bare pointers into this string and the array below, so both have to stay
    // alive until JNI_CreateJavaVM returns.
    std::string classPath = std::string("-Djava.class.path=") + MELKEY_HOST_TEST_CLASSPATH;
    std::array<JavaVMOption, 6> options{};
    options[0].optionString = classPath.data();
    options[1].optionString = const_cast<char*>("-Xcheck:jni");
    options[2].optionString = const_cast<char*>("-Xrs");  // leave SIGINT/SIGTERM to the test runner
    options[3].optionString = const_cast<char*>("-XX:-UsePerfData");
    options[4].optionString = const_cast<char*>("-Xmx64m");
    options[5].optionString = const_cast<char*>("vfprintf");
    // For this option the JVM takes the function to call from extraInfo; the option string only
    // names the hook.
    options[5].extraInfo = reinterpret_cast<void*>(&captureJvmOutput);
    JavaVMInitArgs arguments{};
    arguments.version = JNI_VERSION_1_8;
    arguments.nOptions = static_cast<jint>(options.size());
    arguments.options = options.data();
    // An option the JVM does not know makes the start fail, instead of being skipped and leaving
    // the tests without it.
    arguments.ignoreUnrecognized = JNI_FALSE;
    JavaVM* vm = nullptr;
    JNIEnv* env = nullptr;
    // On success the calling thread is attached to the new JVM as its main thread.
    const jint result = JNI_CreateJavaVM(&vm, reinterpret_cast<void**>(&env), &arguments);
    if (result != JNI_OK) fail("JNI_CreateJavaVM failed with " + std::to_string(result));
    return vm;
}

// Looks up a static method of CallRecorder; aborts the test process when the
// jar is not what this helper expects.
struct Recorder {
    JNIEnv* env;
    jclass recorderClass;

    explicit Recorder(JNIEnv* environment) : env(environment) {
        recorderClass = env->FindClass("org/melkey/desktophost/CallRecorder");
        if (recorderClass == nullptr) fail("CallRecorder is not on the class path");
    }
    // Frees the class reference, so that asking the recorder something does not change the number
    // of local references. The object must stay on the thread whose env it was given.
    ~Recorder() { env->DeleteLocalRef(recorderClass); }
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    jmethodID method(const char* name, const char* signature) const {
        jmethodID id = env->GetStaticMethodID(recorderClass, name, signature);
        if (id == nullptr) fail(std::string("CallRecorder has no ") + name + signature);
        return id;
    }

    // To be called straight after each call into Java, since most JNI functions may not be used
    // while an exception is pending.
    void check(const char* what) const {
        if (env->ExceptionCheck()) {
            env->ExceptionDescribe();
            fail(std::string("CallRecorder.") + what + " threw");
        }
    }

    std::string text(jstring value) const {
        if (value == nullptr) return "(null)";
        const char* chars = env->GetStringUTFChars(value, nullptr);
        if (chars == nullptr) fail("GetStringUTFChars failed");
        // JNI hands out modified UTF-8, which writes NUL as C0 80, so a NUL inside the Java string
        // does not cut this copy short.
        std::string copy = chars;
        env->ReleaseStringUTFChars(value, chars);
        return copy;
    }
};

// Handed to the heap walk as user data: the tag to look for goes in and the number of matches
// comes out.
struct LocalRootCount {
    jlong threadTag;
    std::size_t count;
};

// The heap walk reports every local reference of a thread as a JNI-local
// root tagged with that thread's tag; only roots are wanted, so nothing is
// followed further.
jint JNICALL countLocalRoot(jvmtiHeapReferenceKind kind, const jvmtiHeapReferenceInfo* info, jlong, jlong, jlong,
                            jlong*, jlong*, jint, void* userData) {
    auto* roots = static_cast<LocalRootCount*>(userData);
    // The kind is tested first, because it decides which member of the info union is valid.
    if (kind == JVMTI_HEAP_REFERENCE_JNI_LOCAL && info != nullptr && info->jni_local.thread_tag == roots->threadTag) {
        ++roots->count;
    }
    return 0;
}

}  // namespace

HostJvm& HostJvm::instance() {
    // The static is initialized once even if several threads arrive together, so a second JVM is
    // never started.
    static HostJvm* jvm = [] {
        auto* started = new HostJvm(startJvm());  // lives as long as the process, as the JVM does
        started->install();
        return started;
    }();
    return *jvm;
}

HostJvm::HostJvm(JavaVM* vm) : vm_(vm), service_(vm) {
    if (vm_->GetEnv(reinterpret_cast<void**>(&jvmti_), JVMTI_VERSION_1_2) != JNI_OK) fail("no JVMTI environment");
    jvmtiCapabilities capabilities{};
    // Needed for SetTag, with which liveLocalRefs marks the thread whose references it counts.
    capabilities.can_tag_objects = 1;
    if (jvmti_->AddCapabilities(&capabilities) != JVMTI_ERROR_NONE) fail("JVMTI cannot tag objects");
}

std::size_t HostJvm::liveLocalRefs() {
    env();  // attaches the calling thread if need be
    jthread thread = nullptr;
    if (jvmti_->GetCurrentThread(&thread) != JVMTI_ERROR_NONE) fail("GetCurrentThread failed");
    // A new tag for each count, so a thread tagged by an earlier call does not match this one.
    LocalRootCount roots{nextThreadTag_++, 0};
    if (jvmti_->SetTag(thread, roots.threadTag) != JVMTI_ERROR_NONE) fail("SetTag failed");
    // GetCurrentThread returned a local reference of its own, which the walk would count if it
    // were still there. The tag is on the thread object and stays.
    env()->DeleteLocalRef(thread);
    jvmtiHeapCallbacks callbacks{};
    callbacks.heap_reference_callback = &countLocalRoot;
    // With no filter and no starting object, the walk begins at the heap roots, which include the
    // JNI local references.
    if (jvmti_->FollowReferences(0, nullptr, nullptr, &callbacks, &roots) != JVMTI_ERROR_NONE) {
        fail("FollowReferences failed");
    }
    return roots.count;
}

std::string HostJvm::localRefsLeftBy(const std::function<void()>& body) {
    const std::size_t before = liveLocalRefs();
    body();
    const std::size_t after = liveLocalRefs();
    if (after == before) return "";
    // The counts are unsigned, so they are converted before subtracting: going from 100 to 0 gives
    // -100, not a huge number. Only the balance is seen; a body that frees one older reference and
    // leaks another gives an empty result.
    return std::to_string(static_cast<long long>(after) - static_cast<long long>(before)) + " local references left";
}

JNIEnv* HostJvm::env() {
    // Attaches the calling thread if the JVM does not know it yet.
    JNIEnv* env = service_.currentEnv();
    if (env == nullptr) fail("no JNI environment for this thread");
    return env;
}

void HostJvm::install() { engine::host::installService(&service_); }

std::vector<RecordedCall> HostJvm::recordedCalls() {
    const Recorder recorder(env());
    JNIEnv* e = recorder.env;
    // Read once before the loop, so calls recorded while it runs are not included.
    const jint count = e->CallStaticIntMethod(recorder.recorderClass, recorder.method("callCount", "()I"));
    recorder.check("callCount");
    const jmethodID callAt = recorder.method("call", "(I)[Ljava/lang/String;");
    std::vector<RecordedCall> calls;
    for (jint i = 0; i < count; ++i) {
        auto call = static_cast<jobjectArray>(e->CallStaticObjectMethod(recorder.recorderClass, callAt, i));
        recorder.check("call");
        RecordedCall recorded;
        const jsize length = e->GetArrayLength(call);
        // Each call arrives as one string array with the method name at index 0 and the arguments
        // after it, so a sendMail call has four elements.
        for (jsize j = 0; j < length; ++j) {
            auto element = static_cast<jstring>(e->GetObjectArrayElement(call, j));
            recorder.check("call element");
            std::string text = recorder.text(element);
            if (j == 0) {
                recorded.method = std::move(text);
            } else {
                recorded.arguments.push_back(std::move(text));
            }
            // Freed in every round, or a long list of calls would pile up local references and
            // make -Xcheck:jni complain.
            e->DeleteLocalRef(element);
        }
        e->DeleteLocalRef(call);
        calls.push_back(std::move(recorded));
    }
    return calls;
}

std::size_t HostJvm::countCalls(std::string_view method) {
    std::size_t count = 0;
    // Fetches the complete list from Java each time, so the count is current but not cheap.
    for (const RecordedCall& call : recordedCalls()) count += call.method == method ? 1 : 0;
    return count;
}

void HostJvm::clearRecordedCalls() {
    const Recorder recorder(env());
    recorder.env->CallStaticVoidMethod(recorder.recorderClass, recorder.method("clearCalls", "()V"));
    recorder.check("clearCalls");
}

void HostJvm::setThrowing(const std::string& method, bool shouldThrow) {
    const Recorder recorder(env());
    JNIEnv* e = recorder.env;
    // The name travels as a Java string and is freed after the call, so switching throwing on or
    // off leaves no reference behind.
    jstring name = e->NewStringUTF(method.c_str());
    if (name == nullptr) fail("NewStringUTF failed");
    e->CallStaticVoidMethod(recorder.recorderClass, recorder.method("setThrowing", "(Ljava/lang/String;Z)V"), name,
                            shouldThrow ? JNI_TRUE : JNI_FALSE);
    recorder.check("setThrowing");
    e->DeleteLocalRef(name);
}

void HostJvm::reset() {
    const Recorder recorder(env());
    recorder.env->CallStaticVoidMethod(recorder.recorderClass, recorder.method("reset", "()V"));
    recorder.check("reset");
}

std::string HostJvm::jvmOutput() const {
    const std::lock_guard lock(outputMutex());
    // The copy is made before the lock is released, so the caller can read it while the JVM goes
    // on printing.
    return output();
}

void HostJvm::clearJvmOutput() {
    const std::lock_guard lock(outputMutex());
    output().clear();
}

}  // namespace hosttest
