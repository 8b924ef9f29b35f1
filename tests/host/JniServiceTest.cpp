// The JNI bridge against a real desktop JVM (-Xcheck:jni on).
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <thread>
#include <vector>

#include "engine/host/JniStaticMethodService.h"
#include "game/host/HostSettings.h"
#include "tests/host/JvmTestSupport.h"

namespace {

using hosttest::HostJvm;
using hosttest::RecordedCall;

constexpr char kThreeStrings[] = "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)V";

// The tests share one JVM, so each starts from a reset recorder and empty JVM output, and ends by
// checking that no Java exception is pending and that -Xcheck:jni had nothing to report.
class JniServiceTest : public testing::Test {
protected:
    void SetUp() override {
        jvm.reset();
        // Comes after reset, which itself calls into Java, so that nothing printed up to here
        // counts against the test about to run.
        jvm.clearJvmOutput();
    }
    void TearDown() override {
        EXPECT_FALSE(env->ExceptionCheck());
        // -Xcheck:jni complains here about a missed exception check or too
        // many local references.
        EXPECT_EQ(jvm.jvmOutput(), "");
    }

    // Declared first because members are initialized in this order, and env and service are both
    // obtained through it.
    HostJvm& jvm = HostJvm::instance();
    // Belongs to the thread that runs the test; a worker thread has to ask for its own.
    JNIEnv* env = jvm.env();
    engine::host::JniStaticMethodService& service = jvm.service();
    hosttest::LogCapture log;
};

struct LookupCase {
    const char* name;
    const char* classPath;
    const char* method;
    const char* signature;
    bool found;
};

void PrintTo(const LookupCase& c, std::ostream* out) { *out << c.name; }

// A lookup has to match the class, the name, the whole signature including the return type, and
// the method being static. JNI writes class paths with slashes, so the dotted form of a name is
// not found either.
const LookupCase kLookupCases[] = {
    {"host_method", hostActivityClass, "showAd", "()V", true},
    {"host_method_with_strings", hostActivityClass, "sendMail", kThreeStrings, true},
    {"missing_class", hosttest::kMissingHostClass, "showAd", "()V", false},
    {"missing_method", hostActivityClass, "noSuchMethod", "()V", false},
    {"class_without_the_method", hosttest::kEmptyHostClass, "showAd", "()V", false},
    {"wrong_signature", hostActivityClass, "sendMail", "(Ljava/lang/String;)V", false},
    {"wrong_return_type", hosttest::kWrongSignatureHostClass, "displayInterstitial", "()V", false},
    {"instance_method", hosttest::kInstanceHostClass, "showAd", "()V", false},
    {"dotted_class_path", "org.melkey.piano.AppActivity", "showAd", "()V", false},
};

class JniLookupTest : public JniServiceTest, public testing::WithParamInterface<LookupCase> {};

TEST_P(JniLookupTest, FailsCleanlyOrReturnsAUsableHandle) {
    const LookupCase& c = GetParam();
    // Any reference the lookups leave behind is counted.
    const std::string left = jvm.localRefsLeftBy([&] {
        // Repeated so that a small leak adds up: one reference lost per lookup would be reported
        // as 200 left.
        for (int i = 0; i < 200; ++i) {
            const auto method = service.getStaticMethodInfo(c.classPath, c.method, c.signature);
            // A failed assertion leaves only this lambda; the checks after it still run.
            ASSERT_EQ(method.has_value(), c.found);
            ASSERT_FALSE(env->ExceptionCheck());
            if (method) {
                EXPECT_EQ(method->env, env);
                EXPECT_EQ(env->GetObjectRefType(method->classID), JNILocalRefType);
                // The caller owns the class reference in a found handle, so without this line each
                // round would leak one.
                service.deleteLocalRef(method->classID);
            }
        }
    });
    EXPECT_EQ(left, "");
    // A lookup that finds nothing is an ordinary answer, reported by the empty result and not in
    // the log.
    EXPECT_TRUE(log.lines().empty());
    EXPECT_TRUE(jvm.recordedCalls().empty());
}

INSTANTIATE_TEST_SUITE_P(Lookups, JniLookupTest, testing::ValuesIn(kLookupCases),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

TEST_F(JniServiceTest, CallsReachTheJavaMethodWithTheirArguments) {
    const auto method = service.getStaticMethodInfo(hostActivityClass, "sendMail", kThreeStrings);
    ASSERT_TRUE(method);
    // These wrappers free the class and the strings when the test body ends, also when an
    // assertion leaves it early.
    engine::host::LocalRef<jclass> classRef(service, method->classID);
    engine::host::LocalRef<jstring> a(service, service.newStringUtf("caf\xC3\xA9"));
    engine::host::LocalRef<jstring> b(service, service.newStringUtf("\xE6\x97\xA5"));
    engine::host::LocalRef<jstring> c(service, service.newStringUtf(""));
    const std::array<jstring, 3> arguments{a.get(), b.get(), c.get()};
    EXPECT_TRUE(service.callStaticVoidMethod(*method, arguments));
    // The empty third text has to arrive as an argument of its own, not be left out.
    EXPECT_EQ(jvm.recordedCalls(), (std::vector<RecordedCall>{{"sendMail", {"caf\xC3\xA9", "\xE6\x97\xA5", ""}}}));
}

TEST_F(JniServiceTest, RefusesArgumentsThatDoNotMatchTheSignature) {
    const auto showAd = service.getStaticMethodInfo(hostActivityClass, "showAd", "()V");
    const auto sendMail = service.getStaticMethodInfo(hostActivityClass, "sendMail", kThreeStrings);
    ASSERT_TRUE(showAd && sendMail);
    engine::host::LocalRef<jstring> text(service, service.newStringUtf("x"));
    const std::array<jstring, 1> one{text.get()};
    // JNI itself would accept a null string as an argument; it is the service that refuses it.
    const std::array<jstring, 3> withNull{text.get(), nullptr, text.get()};
    EXPECT_FALSE(service.callStaticVoidMethod(*showAd, one));
    EXPECT_FALSE(service.callStaticVoidMethod(*sendMail, one));
    EXPECT_FALSE(service.callStaticVoidMethod(*sendMail, withNull));
    // The refusal comes before Java is entered, so the recorder sees none of the three calls, and
    // each leaves one log line.
    EXPECT_TRUE(jvm.recordedCalls().empty());
    EXPECT_EQ(log.lines().size(), 3u);
    service.deleteLocalRef(showAd->classID);
    service.deleteLocalRef(sendMail->classID);
}

TEST_F(JniServiceTest, AThrownExceptionIsLoggedClearedAndTheNextCallWorks) {
    jvm.setThrowing("showAd", true);
    const auto method = service.getStaticMethodInfo(hostActivityClass, "showAd", "()V");
    ASSERT_TRUE(method);
    EXPECT_FALSE(service.callStaticVoidMethod(*method));
    EXPECT_FALSE(env->ExceptionCheck());
    EXPECT_TRUE(log.contains(std::string("W/host: host method ") + hostActivityClass +
                             ".showAd threw: java.lang.RuntimeException: host method showAd was told to throw"));
    jvm.setThrowing("showAd", false);
    EXPECT_TRUE(service.callStaticVoidMethod(*method));
    // The recorder also counts the call that threw, so the failed and the successful call make
    // two.
    EXPECT_EQ(jvm.countCalls("showAd"), 2u);
    service.deleteLocalRef(method->classID);
}

TEST_F(JniServiceTest, AnExceptionLeftPendingByOthersIsClearedBeforeTheLookup) {
    jclass runtimeException = env->FindClass("java/lang/RuntimeException");
    ASSERT_NE(runtimeException, nullptr);
    ASSERT_EQ(env->ThrowNew(runtimeException, "left over"), 0);
    env->DeleteLocalRef(runtimeException);  // allowed with an exception pending

    // Looking up a class or method is not allowed while an exception is pending, and -Xcheck:jni
    // would report it in TearDown. The service therefore has to log and clear the stray exception
    // first, and the lookup still succeeds.
    const auto method = service.getStaticMethodInfo(hostActivityClass, "hideAd", "()V");
    ASSERT_TRUE(method);
    EXPECT_FALSE(env->ExceptionCheck());
    EXPECT_TRUE(log.contains("java.lang.RuntimeException: left over"));
    EXPECT_TRUE(service.callStaticVoidMethod(*method));
    EXPECT_EQ(jvm.countCalls("hideAd"), 1u);
    service.deleteLocalRef(method->classID);
}

TEST_F(JniServiceTest, MakesJavaStringsFromModifiedUtf8Only) {
    jstring nul = service.newStringUtf("\xC0\x80");
    ASSERT_NE(nul, nullptr);
    EXPECT_EQ(env->GetStringLength(nul), 1);
    // Starts at 1, so the 0 checked below must have been copied from the string.
    jchar unit = 1;
    env->GetStringRegion(nul, 0, 1, &unit);
    EXPECT_EQ(unit, 0);
    service.deleteLocalRef(nul);

    jstring piano = service.newStringUtf("\xED\xA0\xBC\xED\xBE\xB9");  // U+1F3B9 as surrogates
    ASSERT_NE(piano, nullptr);
    // One character outside the basic plane takes two UTF-16 units, hence a length of 2.
    EXPECT_EQ(env->GetStringLength(piano), 2);
    service.deleteLocalRef(piano);

    // The same character in four bytes is correct standard UTF-8, but modified UTF-8 has no
    // four-byte form. FF below is valid in neither. Each gives null and one log line.
    EXPECT_EQ(service.newStringUtf("\xF0\x9F\x8E\xB9"), nullptr);
    EXPECT_EQ(service.newStringUtf("a\xFF"), nullptr);
    EXPECT_EQ(log.lines().size(), 2u);
}

// Java's count of live threads; an attached native thread is one of them.
int javaThreadCount(JNIEnv* env) {
    jclass threadClass = env->FindClass("java/lang/Thread");
    if (threadClass == nullptr) return -1;
    jmethodID activeCount = env->GetStaticMethodID(threadClass, "activeCount", "()I");
    const jint count = activeCount != nullptr ? env->CallStaticIntMethod(threadClass, activeCount) : -1;
    // A failed method lookup leaves an exception pending; clearing it keeps it away from the
    // caller, who gets -1.
    if (env->ExceptionCheck()) env->ExceptionClear();
    env->DeleteLocalRef(threadClass);
    return count;
}

TEST_F(JniServiceTest, AThreadTheJvmDoesNotKnowIsAttachedForItsCallsAndDetachedAtItsEnd) {
    const int threadsBefore = javaThreadCount(env);
    // These start with values that fail the checks below, so a worker that leaves early on an
    // assertion cannot pass unnoticed.
    int threadsDuring = 0;
    bool called = false;
    bool exceptionLeft = true;
    std::thread worker([&] {
        // Attaches the worker to the JVM, which until now did not know this thread.
        JNIEnv* workerEnv = service.currentEnv();
        ASSERT_NE(workerEnv, nullptr);
        const auto method = service.getStaticMethodInfo(hostActivityClass, "displayInterstitial", "()V");
        ASSERT_TRUE(method);
        called = service.callStaticVoidMethod(*method);
        service.deleteLocalRef(method->classID);
        exceptionLeft = workerEnv->ExceptionCheck();
        // Counted while the worker is still attached, so it must be exactly one more than before.
        threadsDuring = javaThreadCount(workerEnv);
    });
    // The detach belongs to the end of the thread, so Java's count may be compared again only
    // after the join.
    worker.join();
    EXPECT_TRUE(called);
    EXPECT_FALSE(exceptionLeft);
    EXPECT_EQ(jvm.countCalls("displayInterstitial"), 1u);
    EXPECT_EQ(threadsDuring, threadsBefore + 1);
    EXPECT_EQ(javaThreadCount(env), threadsBefore);
}

TEST_F(JniServiceTest, AHandleIsRefusedOnAnotherThread) {
    const auto method = service.getStaticMethodInfo(hostActivityClass, "showAd", "()V");
    ASSERT_TRUE(method);
    // Starts as true, so only a call that was made and refused turns it into false.
    bool called = true;
    std::thread worker([&] { called = service.callStaticVoidMethod(*method); });
    worker.join();
    EXPECT_FALSE(called);
    EXPECT_TRUE(log.contains("looked up on another thread"));
    EXPECT_TRUE(jvm.recordedCalls().empty());
    // Local references belong to the thread that made them, so the test thread frees this one, not
    // the worker.
    service.deleteLocalRef(method->classID);
}

// Shows the leak counter the other tests rely on does count a leak.
TEST(JvmLeakDetector, CountsTheLocalReferencesABodyLeavesBehind) {
    HostJvm& jvm = HostJvm::instance();
    JNIEnv* env = jvm.env();
    // The frame gathers the references made below. 100 of them in a frame asked for 16 can make
    // -Xcheck:jni print a warning; this test has no fixture that would fail over it.
    ASSERT_EQ(env->PushLocalFrame(16), JNI_OK);
    std::vector<jstring> made;
    EXPECT_EQ(jvm.localRefsLeftBy([&] {
        for (int i = 0; i < 100; ++i) made.push_back(env->NewStringUTF("leaked"));
    }),
              "100 local references left");
    // Freeing the 100 strings from the step before gives a negative balance, which shows that the
    // counter works in both directions.
    EXPECT_EQ(jvm.localRefsLeftBy([&] {
        for (jstring text : made) env->DeleteLocalRef(text);
    }),
              "-100 local references left");
    EXPECT_EQ(jvm.localRefsLeftBy([&] { env->DeleteLocalRef(env->NewStringUTF("kept")); }), "");
    env->PopLocalFrame(nullptr);
    // References left in a frame that is popped are gone with it.
    EXPECT_EQ(jvm.localRefsLeftBy([&] {
        ASSERT_EQ(env->PushLocalFrame(4), JNI_OK);
        for (int i = 0; i < 10; ++i) env->NewStringUTF("framed");
        env->PopLocalFrame(nullptr);
    }),
              "");
}

}  // namespace
