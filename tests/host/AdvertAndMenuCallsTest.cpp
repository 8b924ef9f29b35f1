// AdmobHelper and the main menu's host calls, through a real JVM and through
// the native table: the same cases on both.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/host/StaticMethodService.h"
#include "game/host/AdmobHelper.h"
#include "game/host/HostSettings.h"
#include "game/host/MenuHostCalls.h"
#include "tests/host/JvmTestSupport.h"
#include "tests/host/NativeHostRecorder.h"

namespace {

using hosttest::RecordedCall;

// One way of hosting the game: a JVM with the desktop host class, or a
// native table with recording stand-ins.
class Backend {
public:
    // The fixture deletes its backend through this base type, so the destructor must be virtual
    // for the derived clean-up to run.
    virtual ~Backend() = default;
    virtual std::vector<RecordedCall> recordedCalls() = 0;
    virtual std::size_t countCalls(const std::string& method) = 0;
    virtual void clearRecordedCalls() = 0;
    // The setting stays on until it is switched off again, so a test can make many calls throw
    // with one line.
    virtual void setThrowing(const std::string& method, bool shouldThrow) = 0;
    virtual bool exceptionPending() = 0;
    // Runs `body` where leaked local references become visible, and returns
    // what leaked ("" if nothing).
    virtual std::string leaksWhile(const std::function<void()>& body) = 0;
    // Tells whether a host class that has the methods only as instance methods can be tried here;
    // the native table has no such case.
    virtual bool hasInstanceHost() const = 0;
};

// Borrows the one JVM object that all tests share. Since that object outlives each test, it is
// reset both on the way in and on the way out.
class JvmBackend final : public Backend {
public:
    JvmBackend() : jvm_(hosttest::HostJvm::instance()) {
        jvm_.install();
        jvm_.reset();
        jvm_.clearJvmOutput();
    }
    ~JvmBackend() override { jvm_.reset(); }
    std::vector<RecordedCall> recordedCalls() override { return jvm_.recordedCalls(); }
    std::size_t countCalls(const std::string& method) override { return jvm_.countCalls(method); }
    void clearRecordedCalls() override { jvm_.clearRecordedCalls(); }
    void setThrowing(const std::string& method, bool shouldThrow) override { jvm_.setThrowing(method, shouldThrow); }
    bool exceptionPending() override { return jvm_.env()->ExceptionCheck() == JNI_TRUE; }
    std::string leaksWhile(const std::function<void()>& body) override {
        // Also what checked JNI printed, such as a missed exception check.
        jvm_.clearJvmOutput();
        const std::string left = jvm_.localRefsLeftBy(body);
        // Empty only if no reference was left and the JVM printed nothing while the body ran.
        return left + jvm_.jvmOutput();
    }
    bool hasInstanceHost() const override { return true; }

private:
    hosttest::HostJvm& jvm_;
};

// Owns its recorder, so recorded calls and throw settings vanish with the backend and need no
// reset.
class NativeBackend final : public Backend {
public:
    std::vector<RecordedCall> recordedCalls() override { return recorder_.recordedCalls(); }
    std::size_t countCalls(const std::string& method) override { return recorder_.countCalls(method); }
    void clearRecordedCalls() override { recorder_.clearRecordedCalls(); }
    void setThrowing(const std::string& method, bool shouldThrow) override {
        recorder_.setThrowing(method, shouldThrow);
    }
    // There is no JVM here to hold a pending exception. On this host a throwing method shows in
    // the log instead.
    bool exceptionPending() override { return false; }
    std::string leaksWhile(const std::function<void()>& body) override {
        body();
        // This is the total still alive after the body, not a difference from before, so a
        // reference held earlier would be reported too.
        const std::size_t live = recorder_.table().liveLocalRefCount();
        return live == 0 ? "" : std::to_string(live) + " local references left";
    }
    bool hasInstanceHost() const override { return false; }

private:
    hosttest::NativeHostRecorder recorder_;
};

enum class Host { Jvm, Native };

// GoogleTest finds this by argument type, so it must stay in the namespace of Host. Failure
// messages then show a name instead of raw bytes.
void PrintTo(Host host, std::ostream* out) { *out << (host == Host::Jvm ? "Jvm" : "Native"); }

// Becomes the suffix of the test names. GoogleTest wants these names unique and made of plain
// letters, digits or underscores.
std::string hostName(const testing::TestParamInfo<Host>& info) { return info.param == Host::Jvm ? "Jvm" : "Native"; }

// Runs each case on the host given by the parameter. The banner flag and the activity class name
// are globals that the tests overwrite freely, so the fixture saves them before each test and puts
// them back after.
class HostCallsTest : public testing::TestWithParam<Host> {
protected:
    void SetUp() override {
        savedAdShowing_ = AdmobHelper::isAdShowing;
        savedClassName_ = AppActivityClassName;
        if (GetParam() == Host::Jvm) {
            backend = std::make_unique<JvmBackend>();
        } else {
            backend = std::make_unique<NativeBackend>();
        }
        // Created after the backend, so that anything logged while the host is set up does not
        // count in a test.
        log = std::make_unique<hosttest::LogCapture>();
    }
    void TearDown() override {
        // Has to be asked while the backend still exists, and it covers tests that do not check
        // for a pending exception themselves.
        EXPECT_FALSE(backend->exceptionPending());
        log.reset();
        backend.reset();
        // JvmBackend installs its service when it is built, but its destructor only calls reset,
        // so the slot is emptied here.
        if (GetParam() == Host::Jvm) engine::host::installService(nullptr);
        AdmobHelper::isAdShowing = savedAdShowing_;
        AppActivityClassName = savedClassName_;
    }

    std::unique_ptr<Backend> backend;
    std::unique_ptr<hosttest::LogCapture> log;

private:
    bool savedAdShowing_ = true;
    const char* savedClassName_ = nullptr;
};

const std::vector<std::string> kNoLog;
const std::vector<std::string> kLookupErrorLog{"D/game: get java method error."};
const RecordedCall kMail{"sendMail", {supportEmailAddress, "[Android]Melkey", ""}};

// Reads the global as it is, without the fixture. This holds in whatever order the tests run,
// because the fixture restores the flag.
TEST(AdmobHelperState, TheBannerCountsAsShowingAtStart) { EXPECT_TRUE(AdmobHelper::isAdShowing); }

TEST(AdmobHelperState, AppActivityClassNameIsTheHostActivityClass) {
    // Compares the texts; the two pointers need not be equal.
    EXPECT_STREQ(AppActivityClassName, hostActivityClass);
}

struct AdvertCase {
    const char* method;
    void (*action)();
    bool showingBefore;
    bool showingAfter;
};

// Each call is tried from both states of the flag: showAd ends at true and hideAd at false from
// either one, while displayInterstitial leaves the flag as it was.
const AdvertCase kAdvertCases[] = {
    {"showAd", AdmobHelper::showAd, false, true},
    {"showAd", AdmobHelper::showAd, true, true},
    {"hideAd", AdmobHelper::hideAd, true, false},
    {"hideAd", AdmobHelper::hideAd, false, false},
    {"displayInterstitial", AdmobHelper::displayInterstitial, true, true},
    {"displayInterstitial", AdmobHelper::displayInterstitial, false, false},
};

TEST_P(HostCallsTest, AdvertCallsReachTheHostAndTrackTheBanner) {
    for (const AdvertCase& c : kAdvertCases) {
        SCOPED_TRACE(std::string(c.method) + (c.showingBefore ? " while showing" : " while hidden"));
        AdmobHelper::isAdShowing = c.showingBefore;
        c.action();
        EXPECT_EQ(AdmobHelper::isAdShowing, c.showingAfter);
        // The call must reach the host even when the flag already has its final value: showAd
        // while showing is still passed on.
        EXPECT_EQ(backend->recordedCalls(), (std::vector<RecordedCall>{{c.method, {}}}));
        EXPECT_EQ(log->formatted(), kNoLog);
        // Without this the second row would find two recorded calls where it expects one.
        backend->clearRecordedCalls();
    }
}

TEST_P(HostCallsTest, EachAdvertCallIsOneCallOfItsMethod) {
    AdmobHelper::showAd();
    AdmobHelper::hideAd();
    AdmobHelper::displayInterstitial();
    EXPECT_EQ(backend->recordedCalls(),
              (std::vector<RecordedCall>{{"showAd", {}}, {"hideAd", {}}, {"displayInterstitial", {}}}));
    // hideAd was the last call to change the flag, and the interstitial after it must not set it
    // again.
    EXPECT_FALSE(AdmobHelper::isAdShowing);
    EXPECT_EQ(log->formatted(), kNoLog);
}

TEST_P(HostCallsTest, PraiseOpensTheStorePage) {
    praiseHost();
    // The method is looked up by its text, so this spelling has to match the host's exactly.
    EXPECT_EQ(backend->recordedCalls(), (std::vector<RecordedCall>{{"openPlayStroreUrl", {}}}));
    EXPECT_EQ(log->formatted(), kNoLog);
}

TEST_P(HostCallsTest, EmailSendsTheSupportAddressAndSubject) {
    emailHost();
    EXPECT_EQ(backend->recordedCalls(), std::vector<RecordedCall>{kMail});
    EXPECT_EQ(log->formatted(), kNoLog);
}

// How a host can fail to offer a method.
enum class Missing { Class, Methods, Signatures, InstanceMethods };

const char* classPathFor(Missing missing) {
    switch (missing) {
        case Missing::Class: return hosttest::kMissingHostClass;
        case Missing::Methods: return hosttest::kEmptyHostClass;
        case Missing::Signatures: return hosttest::kWrongSignatureHostClass;
        case Missing::InstanceMethods: return hosttest::kInstanceHostClass;
    }
    // Reached only for a value outside the enum; each named case returns above.
    return "";
}

// Gives adverts and menu calls one shape, so a single loop can point any of them at any host
// class. The last field says whether a failed lookup must be logged.
struct HostCall {
    const char* name;
    std::function<void(const char* hostClass)> call;
    bool isMenuCall;
};

const HostCall kHostCalls[] = {
    {"showAd",
     [](const char* hostClass) {
         // The advert functions take no class argument, so the class goes in through the global.
         // It stays set after the call, until another row changes it or TearDown restores it.
         AppActivityClassName = hostClass;
         AdmobHelper::showAd();
     },
     false},
    {"hideAd",
     [](const char* hostClass) {
         AppActivityClassName = hostClass;
         AdmobHelper::hideAd();
     },
     false},
    {"displayInterstitial",
     [](const char* hostClass) {
         AppActivityClassName = hostClass;
         AdmobHelper::displayInterstitial();
     },
     false},
    {"praise", [](const char* hostClass) { praiseHost(hostClass); }, true},
    {"email", [](const char* hostClass) { emailHost(hostClass); }, true},
};

TEST_P(HostCallsTest, AHostWithoutTheMethodChangesNothingAndCallsNothing) {
    for (Missing missing : {Missing::Class, Missing::Methods, Missing::Signatures, Missing::InstanceMethods}) {
        if (missing == Missing::InstanceMethods && !backend->hasInstanceHost()) continue;
        for (const HostCall& hostCall : kHostCalls) {
            // Both states are needed: a wrong change by showAd is visible only from false, and one
            // by hideAd only from true.
            for (bool showing : {false, true}) {
                SCOPED_TRACE(std::string(hostCall.name) + " on " + classPathFor(missing) +
                             (showing ? " while showing" : " while hidden"));
                AdmobHelper::isAdShowing = showing;
                // Cleared on every pass, so a menu call must log exactly one line each time.
                log->clear();
                hostCall.call(classPathFor(missing));
                EXPECT_EQ(AdmobHelper::isAdShowing, showing);
                // The recorded calls are not cleared between passes, so a call that slipped
                // through would keep failing this check from then on.
                EXPECT_TRUE(backend->recordedCalls().empty());
                EXPECT_FALSE(backend->exceptionPending());
                // Only the menu calls say so; the adverts stay quiet.
                EXPECT_EQ(log->formatted(), hostCall.isMenuCall ? kLookupErrorLog : kNoLog);
            }
        }
    }
}

TEST_P(HostCallsTest, WithNoHostInstalledAdvertsDoNothingAndTheMenuLogs) {
    // Takes the backend's service out and keeps the pointer, so that it can be put back below.
    engine::host::StaticMethodService* previous = engine::host::installService(nullptr);
    AdmobHelper::isAdShowing = false;
    AdmobHelper::showAd();
    AdmobHelper::isAdShowing = true;
    AdmobHelper::hideAd();
    AdmobHelper::displayInterstitial();
    // The flag was set to true just before hideAd, so finding it true means hideAd did not clear
    // it when there was no host.
    EXPECT_TRUE(AdmobHelper::isAdShowing);
    EXPECT_EQ(log->formatted(), kNoLog);
    praiseHost();
    emailHost();
    // One line from praise and one from email; the adverts before them added none.
    EXPECT_EQ(log->formatted(), (std::vector<std::string>{kLookupErrorLog[0], kLookupErrorLog[0]}));
    engine::host::installService(previous);
    EXPECT_TRUE(backend->recordedCalls().empty());
}

TEST_P(HostCallsTest, AThrowingHostMethodLeavesNothingPendingAndTheNextCallWorks) {
    for (const HostCall& hostCall : kHostCalls) {
        // The two menu rows carry labels rather than host method names, so they are translated
        // here. One side is wrapped in std::string to compare the texts and not the pointers.
        const std::string method = hostCall.name == std::string("praise")  ? "openPlayStroreUrl"
                                   : hostCall.name == std::string("email") ? "sendMail"
                                                                           : hostCall.name;
        SCOPED_TRACE(method);
        log->clear();
        backend->setThrowing(method, true);
        hostCall.call(hostActivityClass);
        EXPECT_FALSE(backend->exceptionPending());
        EXPECT_TRUE(log->contains("W/host: host method " + std::string(hostActivityClass) + "." + method + " threw"))
            << testing::PrintToString(log->formatted());
        backend->setThrowing(method, false);
        hostCall.call(hostActivityClass);
        // The throwing call is recorded as well, so it counts together with the one that
        // succeeded. Each method has a single row, so the calls of other rows do not add to its
        // count.
        EXPECT_EQ(backend->countCalls(method), 2u);
        // Still only the warning from the first call: the second one must log nothing.
        EXPECT_EQ(log->lines().size(), 1u);
    }
}

// The flag depends on the method being found, not on its success. With a host that lacks the
// method, the flag stays as it was.
TEST_P(HostCallsTest, AThrowingShowAdStillCountsTheBannerAsShown) {
    // The game asked for the banner; the host's failure is logged, not undone.
    AdmobHelper::isAdShowing = false;
    backend->setThrowing("showAd", true);
    AdmobHelper::showAd();
    EXPECT_TRUE(AdmobHelper::isAdShowing);
}

TEST_P(HostCallsTest, LocalReferencesDoNotPileUp) {
    // More presses than any local reference table holds (Android's holds 512).
    constexpr std::size_t kPresses = 3000;
    const std::string leaks = backend->leaksWhile([] {
        // Each pass mixes calls that succeed with lookups that fail for want of the method, of the
        // class and of the right signature, because every one of these ways out has to release its
        // own references.
        for (std::size_t i = 0; i < kPresses; ++i) {
            emailHost();
            praiseHost();
            AdmobHelper::showAd();
            AdmobHelper::hideAd();
            AdmobHelper::displayInterstitial();
            emailHost(hosttest::kEmptyHostClass);
            emailHost(hosttest::kMissingHostClass);
            praiseHost(hosttest::kWrongSignatureHostClass);
        }
    });
    EXPECT_EQ(leaks, "");
    // emailHost runs three times per pass, but two of those find no method, so 3000 passes record
    // 3000 mails and not 9000.
    EXPECT_EQ(backend->countCalls("sendMail"), kPresses);
    EXPECT_EQ(backend->countCalls("openPlayStroreUrl"), kPresses);
    EXPECT_EQ(backend->countCalls("displayInterstitial"), kPresses);
    EXPECT_EQ(backend->recordedCalls().front(), kMail);
}

TEST_P(HostCallsTest, LocalReferencesDoNotPileUpWhenTheHostThrows) {
    // Left on for the whole loop, so all 500 passes take the path on which the host throws.
    backend->setThrowing("sendMail", true);
    backend->setThrowing("openPlayStroreUrl", true);
    const std::string leaks = backend->leaksWhile([] {
        for (int i = 0; i < 500; ++i) {
            emailHost();
            praiseHost();
        }
    });
    EXPECT_EQ(leaks, "");
    // Each throwing call was still recorded, which shows that one failure did not stop the calls
    // after it.
    EXPECT_EQ(backend->countCalls("sendMail"), 500u);
}

// Runs every TEST_P above twice, once per host. The two AdmobHelperState tests are plain tests and
// run once.
INSTANTIATE_TEST_SUITE_P(Hosts, HostCallsTest, testing::Values(Host::Jvm, Host::Native), hostName);

}  // namespace
