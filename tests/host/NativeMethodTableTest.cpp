/*
 * Checks the native method table against the rules JNI sets for static calls: exact lookup,
 * matching arguments, and local references that have to be given back. Most tests use a fixture
 * whose table holds three registered functions, then go from lookup to call to reference deletion,
 * watching the live reference count and the captured log. The last test leaves the fixture aside
 * and exercises the process-wide current service, which it must restore before it ends.
 */
#include <gtest/gtest.h>

#include <array>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/host/NativeMethodTable.h"
#include "engine/host/StaticMethodService.h"
#include "tests/host/HostTestSupport.h"

namespace {

using engine::host::LocalRef;
using engine::host::NativeMethodTable;
using engine::host::StaticMethodService;

constexpr char kClass[] = "org/melkey/test/Host";
constexpr char kTwoStrings[] = "(Ljava/lang/String;Ljava/lang/String;)V";

// Registers one function that counts its calls, one that keeps its arguments and one that throws.
// The tests tell a refused call from a completed one by whether pings or received changed.
class NativeMethodTableTest : public testing::Test {
protected:
    NativeMethodTableTest() {
        table.registerStaticMethod(kClass, "ping", "()V", [this](auto) { ++pings; });
        table.registerStaticMethod(kClass, "pair", kTwoStrings, [this](std::span<const std::string> arguments) {
            // Copied into owned strings, since the span need not outlive the call.
            received.assign(arguments.begin(), arguments.end());
        });
        table.registerStaticMethod(kClass, "fail", "()V", [](auto) { throw std::runtime_error("broken stand-in"); });
    }

    NativeMethodTable table;
    hosttest::LogCapture log;
    int pings = 0;
    std::vector<std::string> received;
};

struct LookupCase {
    // Also the suffix of the generated test name, so it must be unique and hold only letters,
    // digits and underscores.
    const char* name;
    const char* classPath;
    // A string_view, so that a name with a NUL inside keeps its full length: "ping\0x" is given as
    // 6 characters, where a C string would stop at "ping" and match the registered method.
    std::string_view method;
    std::string_view signature;
    bool found;
};

// GoogleTest finds this overload by argument type and prints the case name in place of the raw
// bytes of the struct.
void PrintTo(const LookupCase& c, std::ostream* out) { *out << c.name; }

const LookupCase kLookupCases[] = {
    {"registered", kClass, "ping", "()V", true},
    {"registered_with_strings", kClass, "pair", kTwoStrings, true},
    {"missing_class", "org/melkey/test/Other", "ping", "()V", false},
    {"missing_method", kClass, "pong", "()V", false},
    {"wrong_signature", kClass, "ping", "(Ljava/lang/String;)V", false},
    {"dotted_class_path", "org.melkey.test.Host", "ping", "()V", false},
    {"class_path_prefix", "org/melkey/test", "ping", "()V", false},
    {"name_with_nul", kClass, std::string_view("ping\0x", 6), "()V", false},
    {"empty_name", kClass, "", "()V", false},
};

// Takes the registered functions from the fixture and the case from WithParamInterface, which is
// how a TEST_P gets a parameter on top of an existing fixture.
class NativeLookupTest : public NativeMethodTableTest, public testing::WithParamInterface<LookupCase> {};

TEST_P(NativeLookupTest, FindsOnlyWhatJniWouldFind) {
    const LookupCase& c = GetParam();
    const auto method = table.getStaticMethodInfo(c.classPath, c.method, c.signature);
    ASSERT_EQ(method.has_value(), c.found);
    // A failed lookup holds no reference; a found one holds the class.
    EXPECT_EQ(table.liveLocalRefCount(), c.found ? 1u : 0u);
    // Skipped for the cases that expect no method. The class reference belongs to the caller after
    // a successful lookup, so it is deleted here to bring the count back to zero.
    if (method) {
        // No JVM stands behind the table, so there is no environment to hand out, while the class
        // and method handles are still set.
        EXPECT_EQ(method->env, nullptr);
        EXPECT_NE(method->classID, nullptr);
        EXPECT_NE(method->methodID, nullptr);
        table.deleteLocalRef(method->classID);
    }
    EXPECT_EQ(table.liveLocalRefCount(), 0u);
    // A lookup that finds nothing is an ordinary answer and leaves no log line.
    EXPECT_TRUE(log.lines().empty());
}

INSTANTIATE_TEST_SUITE_P(Lookups, NativeLookupTest, testing::ValuesIn(kLookupCases),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

TEST_F(NativeMethodTableTest, PassesStringArgumentsInOrder) {
    const auto method = table.getStaticMethodInfo(kClass, "pair", kTwoStrings);
    ASSERT_TRUE(method);
    // Takes over the class reference from the lookup, so it is deleted on scope exit even if a
    // later check fails.
    LocalRef<jclass> classRef(table, method->classID);
    LocalRef<jstring> first(table, table.newStringUtf("caf\xC3\xA9"));
    LocalRef<jstring> second(table, table.newStringUtf(""));
    // get() lends the raw references; first and second still own them and must outlive the call.
    const std::array<jstring, 2> arguments{first.get(), second.get()};
    EXPECT_TRUE(table.callStaticVoidMethod(*method, arguments));
    EXPECT_EQ(received, (std::vector<std::string>{"caf\xC3\xA9", ""}));
}

TEST_F(NativeMethodTableTest, RefusesArgumentsThatDoNotMatchTheSignature) {
    const auto ping = table.getStaticMethodInfo(kClass, "ping", "()V");
    const auto pair = table.getStaticMethodInfo(kClass, "pair", kTwoStrings);
    ASSERT_TRUE(ping && pair);
    LocalRef<jstring> text(table, table.newStringUtf("x"));
    // One string is one too many for "()V" and one too few for the pair signature, so this array
    // serves both mismatches.
    const std::array<jstring, 1> one{text.get()};
    const std::array<jstring, 2> withNull{text.get(), nullptr};

    EXPECT_FALSE(table.callStaticVoidMethod(*ping, one));
    EXPECT_FALSE(table.callStaticVoidMethod(*pair, one));
    EXPECT_FALSE(table.callStaticVoidMethod(*pair, withNull));
    EXPECT_EQ(pings, 0);
    EXPECT_TRUE(received.empty());
    // One line for each of the three refused calls; the lookups and the new string add none.
    EXPECT_EQ(log.lines().size(), 3u);
    table.deleteLocalRef(ping->classID);
    table.deleteLocalRef(pair->classID);
}

TEST_F(NativeMethodTableTest, RefusesAStringThatIsNotLive) {
    const auto pair = table.getStaticMethodInfo(kClass, "pair", kTwoStrings);
    ASSERT_TRUE(pair);
    jstring first = table.newStringUtf("a");
    jstring second = table.newStringUtf("b");
    // The handle value stays in the variable but no longer refers to a live string, so the call
    // has to be refused before the function sees any argument.
    table.deleteLocalRef(second);
    const std::array<jstring, 2> arguments{first, second};
    EXPECT_FALSE(table.callStaticVoidMethod(*pair, arguments));
    EXPECT_TRUE(received.empty());
    EXPECT_TRUE(log.contains("not a live string"));
    table.deleteLocalRef(first);
    table.deleteLocalRef(pair->classID);
    EXPECT_EQ(table.liveLocalRefCount(), 0u);
}

TEST_F(NativeMethodTableTest, AThrowingFunctionIsLoggedAndTheNextCallWorks) {
    const auto fail = table.getStaticMethodInfo(kClass, "fail", "()V");
    const auto ping = table.getStaticMethodInfo(kClass, "ping", "()V");
    ASSERT_TRUE(fail && ping);
    // The C++ exception stays inside the table: the caller only gets false and a warning in the
    // log.
    EXPECT_FALSE(table.callStaticVoidMethod(*fail));
    EXPECT_TRUE(log.contains("W/host: host method org/melkey/test/Host.fail threw: broken stand-in"));
    EXPECT_TRUE(table.callStaticVoidMethod(*ping));
    EXPECT_EQ(pings, 1);
    table.deleteLocalRef(fail->classID);
    table.deleteLocalRef(ping->classID);
}

TEST_F(NativeMethodTableTest, AHandleGoesStaleWhenItsMethodIsReplacedOrRemoved) {
    auto method = table.getStaticMethodInfo(kClass, "ping", "()V");
    ASSERT_TRUE(method);
    // Registering the same class, name and signature again replaces the function. The handle
    // fetched earlier must then fail instead of running either the old function or the new one.
    table.registerStaticMethod(kClass, "ping", "()V", [](auto) {});
    EXPECT_FALSE(table.callStaticVoidMethod(*method));
    table.deleteLocalRef(method->classID);

    // A fresh lookup gives a handle to the replacement, so the second half tests removal on a
    // handle that was valid until then.
    method = table.getStaticMethodInfo(kClass, "ping", "()V");
    ASSERT_TRUE(method);
    table.unregisterStaticMethod(kClass, "ping", "()V");
    EXPECT_FALSE(table.callStaticVoidMethod(*method));
    table.deleteLocalRef(method->classID);
    EXPECT_FALSE(table.getStaticMethodInfo(kClass, "ping", "()V"));
    EXPECT_EQ(pings, 0);
}

TEST_F(NativeMethodTableTest, ACallAfterTheClassRefIsDeletedIsRefused) {
    const auto method = table.getStaticMethodInfo(kClass, "ping", "()V");
    ASSERT_TRUE(method);
    // The method handle alone is not enough: the class reference must stay live until after the
    // call, so deletion comes last in normal use.
    table.deleteLocalRef(method->classID);
    EXPECT_FALSE(table.callStaticVoidMethod(*method));
    EXPECT_EQ(pings, 0);
}

TEST_F(NativeMethodTableTest, ClearingRemovesEveryClass) {
    table.clear();
    EXPECT_FALSE(table.getStaticMethodInfo(kClass, "ping", "()V"));
}

TEST_F(NativeMethodTableTest, DeletingAReferenceTwiceIsLogged) {
    jstring text = table.newStringUtf("x");
    table.deleteLocalRef(text);
    // The first deletion is silent, so the error below can only come from the second.
    EXPECT_TRUE(log.lines().empty());
    table.deleteLocalRef(text);
    EXPECT_TRUE(log.contains("E/host: deleteLocalRef of a reference that is not live"));
}

TEST_F(NativeMethodTableTest, MakesStringsOnlyFromModifiedUtf8) {
    // Three refusals: 0xFF occurs in no UTF-8 text, a four-byte sequence is not allowed in
    // modified UTF-8, and a raw NUL has to be written as C0 80 there. Each returns null, takes no
    // reference and logs one line.
    EXPECT_EQ(table.newStringUtf("a\xFF"), nullptr);
    EXPECT_EQ(table.newStringUtf("\xF0\x9F\x8E\xB9"), nullptr);
    EXPECT_EQ(table.newStringUtf(std::string_view("a\0b", 3)), nullptr);
    EXPECT_EQ(table.liveLocalRefCount(), 0u);
    EXPECT_EQ(log.lines().size(), 3u);
    // The two-byte form of NUL is valid in modified UTF-8, although ordinary UTF-8 forbids it as
    // overlong.
    jstring encodedNul = table.newStringUtf("\xC0\x80");
    EXPECT_NE(encodedNul, nullptr);
    table.deleteLocalRef(encodedNul);
}

TEST_F(NativeMethodTableTest, LocalRefDeletesOnScopeExitResetAndMoveButNotAfterRelease) {
    {
        LocalRef<jstring> text(table, table.newStringUtf("a"));
        EXPECT_EQ(table.liveLocalRefCount(), 1u);
    }
    EXPECT_EQ(table.liveLocalRefCount(), 0u);

    LocalRef<jstring> first(table, table.newStringUtf("b"));
    first.reset();
    EXPECT_FALSE(first);
    EXPECT_EQ(table.liveLocalRefCount(), 0u);

    LocalRef<jstring> moved(table, table.newStringUtf("c"));
    LocalRef<jstring> target(table, table.newStringUtf("d"));
    target = std::move(moved);  // "d" goes now, "c" with target
    // Two strings were made and one is left: the assignment deleted the one target held and took
    // over the other without a new reference.
    EXPECT_EQ(table.liveLocalRefCount(), 1u);
    // Move construction leaves target empty, so only constructed deletes the string; a second
    // deletion would show up in the log check at the end.
    LocalRef<jstring> constructed(std::move(target));
    constructed.reset();
    EXPECT_EQ(table.liveLocalRefCount(), 0u);

    jstring kept = nullptr;
    {
        LocalRef<jstring> released(table, table.newStringUtf("e"));
        // release() gives up ownership, so the scope exit deletes nothing and the caller must
        // delete the reference by hand.
        kept = released.release();
    }
    EXPECT_EQ(table.liveLocalRefCount(), 1u);
    table.deleteLocalRef(kept);
    EXPECT_TRUE(log.lines().empty());
}

TEST(CurrentService, WithNoneInstalledEveryLookupFails) {
    // Installing null takes the current service away; the returned pointer is kept so that the
    // last line can put it back for other tests.
    StaticMethodService* previous = engine::host::installService(nullptr);
    NativeMethodTable table;
    table.registerStaticMethod(kClass, "ping", "()V", [](auto) {});
    // currentService() returns a reference even now, so callers need no null check: the lookup
    // simply fails, although a local table has the method.
    EXPECT_FALSE(engine::host::currentService().getStaticMethodInfo(kClass, "ping", "()V"));
    EXPECT_EQ(engine::host::currentService().newStringUtf("x"), nullptr);

    // installService returns the service it replaces, which is null here because of the first
    // line.
    EXPECT_EQ(engine::host::installService(&table), nullptr);
    EXPECT_EQ(&engine::host::currentService(), &table);
    const auto method = engine::host::currentService().getStaticMethodInfo(kClass, "ping", "()V");
    ASSERT_TRUE(method);
    table.deleteLocalRef(method->classID);

    // Must happen before table goes out of scope, or the current service would point to a
    // destroyed object.
    EXPECT_EQ(engine::host::installService(previous), &table);
}

}  // namespace
