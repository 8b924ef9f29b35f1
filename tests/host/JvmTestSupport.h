// Test helper: one JVM per test process, with the desktop host class (at
// hostActivityClass) on its class path and the JNI bridge installed as the
// current service, so a test can drive the game and read which host methods
// it called. Link melkey_host_test_support.
//
//   auto& jvm = hosttest::HostJvm::instance();
//   jvm.reset();
//   ... press the songs button ...
//   EXPECT_EQ(jvm.countCalls("displayInterstitial"), 1u);
#pragma once

#include <jni.h>
#include <jvmti.h>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/host/JniStaticMethodService.h"
#include "tests/host/HostTestSupport.h"

namespace hosttest {

class HostJvm {
public:
    // Starts the JVM on first use (with -Xcheck:jni, its output captured)
    // and then installs the JNI bridge as the current service.
    static HostJvm& instance();

    JavaVM* vm() const { return vm_; }
    // The calling thread's environment (attached if need be).
    JNIEnv* env();
    engine::host::JniStaticMethodService& service() { return service_; }

    // Makes the JNI bridge the current service again.
    void install();

    // Every call the host class recorded, oldest first.
    std::vector<RecordedCall> recordedCalls();
    std::size_t countCalls(std::string_view method);
    void clearRecordedCalls();
    // Makes a host method throw a RuntimeException (after recording the call).
    void setThrowing(const std::string& method, bool shouldThrow);
    // Forgets the calls and the throwing settings.
    void reset();

    // How many local references the calling thread holds, over all its
    // frames. Checked JNI stopped warning about frames over their capacity,
    // so tests count what a body leaves behind instead.
    std::size_t liveLocalRefs();
    // "" when body leaves the calling thread's local references as it found
    // them, else how many it left.
    std::string localRefsLeftBy(const std::function<void()>& body);

    // What the JVM printed (e.g. -Xcheck:jni warnings) since the last clear.
    std::string jvmOutput() const;
    void clearJvmOutput();

private:
    explicit HostJvm(JavaVM* vm);

    JavaVM* vm_;
    jvmtiEnv* jvmti_ = nullptr;
    jlong nextThreadTag_ = 1;
    engine::host::JniStaticMethodService service_;
};

}  // namespace hosttest
