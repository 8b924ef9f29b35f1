/*
 * Presses the game's mail, praise and advert calls against the desktop host and checks which URLs
 * reach the opener and which lines reach the log. Opener and clock are handed to
 * installDesktopHost, so tests can record URLs in a vector and move time by hand. The opener runs
 * on the host's worker thread, so a test calls waitForDesktopHelper before it reads what the
 * opener recorded. Further tests call sendMail with texts it must refuse, compare mail URLs case
 * by case, and run the system opener against a fake xdg-open on PATH.
 */
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/base/System.h"
#include "engine/host/StaticMethodService.h"
#include "engine/host/UrlLauncher.h"
#include "game/host/AdmobHelper.h"
#include "game/host/DesktopHost.h"
#include "game/host/HostSettings.h"
#include "game/host/MenuHostCalls.h"
#include "tests/host/HostTestSupport.h"

namespace {

namespace fs = std::filesystem;

constexpr char kWebPage[] = "https://melkey.example/";
// "[Android]Melkey", the game's subject, percent-encoded.
const std::string kMailUrl = std::string("mailto:") + supportEmailAddress + "?subject=%5BAndroid%5DMelkey";

// The installed service and isAdShowing outlive a single test, so the fixture saves both and puts
// them back; otherwise the result of a test would depend on which ran before it.
class DesktopHostTest : public testing::Test {
protected:
    void SetUp() override {
        savedAdShowing_ = AdmobHelper::isAdShowing;
        // Installing nullptr returns the service that was in place, which TearDown needs, and
        // leaves each test to install its own host.
        previous_ = engine::host::installService(nullptr);
    }
    void TearDown() override {
        // The installed opener and clock have captured this fixture, so the host is taken out
        // while the members they use still exist.
        uninstallHost();
        engine::host::installService(previous_);
        AdmobHelper::isAdShowing = savedAdShowing_;
    }

    // The host's clock, which moves only when a test moves it.
    DesktopClock clock() {
        // Captures the fixture, not a value, so the host sees each later change to seconds.
        return [this] { return seconds.load(); };
    }
    // Records the URLs (on the host's worker thread).
    void installRecordingHost(bool opens = true) {
        installDesktopHost(
            [this, opens](const std::string& url, std::string* error) {
                // A plain vector without a lock: the worker writes it, and tests read it only
                // after waitForDesktopHelper.
                opened.push_back(url);
                if (!opens) *error = "no handler";
                return opens;
            },
            clock());
    }
    // A press, then long enough for its helper to have started, so the
    // next press is not dropped.
    void praise() {
        praiseHost();
        waitForDesktopHelper();
        // Far beyond the five seconds for which an opened link counts as still starting.
        seconds = seconds + 60;
    }
    void email() {
        emailHost();
        waitForDesktopHelper();
        seconds = seconds + 60;
    }

    // Atomic because the test thread moves the time while the host may read its clock on another
    // thread.
    std::atomic<double> seconds = 1000;
    std::vector<std::string> opened;
    hosttest::LogCapture log;

private:
    bool savedAdShowing_ = true;
    engine::host::StaticMethodService* previous_ = nullptr;
};

TEST_F(DesktopHostTest, AdvertsDoNothingButTrackTheBanner) {
    installRecordingHost();
    AdmobHelper::hideAd();
    EXPECT_FALSE(AdmobHelper::isAdShowing);
    AdmobHelper::displayInterstitial();
    AdmobHelper::showAd();
    EXPECT_TRUE(AdmobHelper::isAdShowing);
    // Gives a link opened by mistake the time to be recorded before the check that there is none.
    waitForDesktopHelper();
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(DesktopHostTest, PraiseOpensTheWebPage) {
    installRecordingHost();
    praise();
    EXPECT_EQ(opened, (std::vector<std::string>{kWebPage}));
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(DesktopHostTest, EmailOpensAMailtoLinkWithTheSubject) {
    installRecordingHost();
    email();
    EXPECT_EQ(opened, (std::vector<std::string>{kMailUrl}));
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(DesktopHostTest, ALinkThatDoesNotOpenIsLoggedNotFatal) {
    installRecordingHost(false);
    // Both presses reach the opener, since email() moves the clock on by a minute, and so the log
    // shows them in press order.
    email();
    praise();
    EXPECT_EQ(opened.size(), 2u);
    EXPECT_EQ(log.formatted(),
              (std::vector<std::string>{
                  "W/host: could not open the mail program (" + kMailUrl + "): no handler",
                  "W/host: could not open the game's web page (" + std::string(kWebPage) + "): no handler"}));
}

// An opener that has not returned yet: released by the test.
TEST_F(DesktopHostTest, PressesWhileAHelperIsStartingAreLoggedAndDropped) {
    // Keeps the first helper inside its opener until set_value, so the later presses meet a helper
    // that is still busy, without depending on timing.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    installDesktopHost(
        [&](const std::string& url, std::string*) {
            opened.push_back(url);
            released.wait();
            return true;
        },
        clock());
    // The first press takes the helper and the other 299 are dropped; with the praise press, also
    // dropped, that makes 300 log lines and a single URL.
    for (int press = 0; press < 300; ++press) emailHost();
    praiseHost();
    // Must come before the wait, which would otherwise wait for an opener that is itself waiting
    // for this promise.
    release.set_value();
    waitForDesktopHelper();
    EXPECT_EQ(opened, (std::vector<std::string>{kMailUrl}));
    const std::vector<std::string> lines = log.formatted();
    ASSERT_EQ(lines.size(), 300u);
    EXPECT_EQ(lines.front(), "W/host: the mail program is still starting; this press is dropped");
    EXPECT_EQ(lines.back(), "W/host: the game's web page is still starting; this press is dropped");
}

// SDL hands the URL over and returns at once: the helper still counts as
// starting for five seconds.
TEST_F(DesktopHostTest, AHelperHandedOverCountsAsStartingForFiveSeconds) {
    installRecordingHost();
    emailHost();
    waitForDesktopHelper();
    // The mail opened at 1000, so at 1004.9 both presses are dropped and logged, whichever link
    // they are for. The step of 0.2 below reaches 1005.1, and the praise press opens.
    seconds = seconds + 4.9;
    emailHost();
    praiseHost();
    waitForDesktopHelper();
    EXPECT_EQ(opened.size(), 1u);
    EXPECT_EQ(log.lines().size(), 2u);
    seconds = seconds + 0.2;
    praiseHost();
    waitForDesktopHelper();
    EXPECT_EQ(opened, (std::vector<std::string>{kMailUrl, kWebPage}));
}

TEST_F(DesktopHostTest, ALinkThatFailedToOpenDoesNotHoldTheNextPress) {
    installRecordingHost(false);
    emailHost();
    waitForDesktopHelper();
    // The clock has not moved since the first press, so this one gets through only because a
    // failed open ends the starting period at once.
    emailHost();
    waitForDesktopHelper();
    EXPECT_EQ(opened.size(), 2u);
}

// Calls the desktop sendMail directly with other texts than the game's.
void sendMail(const std::array<std::string, 3>& texts) {
    engine::host::StaticMethodService& host = engine::host::currentService();
    const auto method = host.getStaticMethodInfo(hostActivityClass, "sendMail",
                                                 "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)V");
    // On failure this leaves only the helper, not the test that called it.
    ASSERT_TRUE(method);
    // The lookup hands its class reference to the caller. This and the string wrappers release
    // theirs at the end of the function, after the call has used them.
    engine::host::LocalRef<jclass> classRef(host, method->classID);
    engine::host::LocalRef<jstring> a(host, host.newStringUtf(texts[0]));
    engine::host::LocalRef<jstring> b(host, host.newStringUtf(texts[1]));
    engine::host::LocalRef<jstring> c(host, host.newStringUtf(texts[2]));
    const std::array<jstring, 3> arguments{a.get(), b.get(), c.get()};
    host.callStaticVoidMethod(*method, arguments);
    waitForDesktopHelper();
}

TEST_F(DesktopHostTest, SendMailRefusesWhatIsNotOnePlainAddressOrNotUtf8) {
    installRecordingHost();
    // C0 80 is the modified UTF-8 form of NUL, and ED A0 BC ED BE B9 is U+1F3B9 written as two
    // surrogates. Java strings can hold both, but standard UTF-8 allows neither byte sequence. The
    // recipients fail for other reasons: a leading dash, no text on one side of the @, none or two
    // of them, a space, or a line break that would start a new header.
    const std::array<std::string, 3> refused[] = {
        {"--attach=/etc/passwd", "s", "b"},  // would read as an option
        {"", "s", "b"},
        {"a@b", "nul \xC0\x80 inside", "b"},  // modified UTF-8 only
        {"a@b", "s", "\xED\xA0\xBC\xED\xBE\xB9"},
        {"no-address", "s", "b"},
        {"a@b@c", "s", "b"},
        {"@b", "s", "b"},
        {"a@", "s", "b"},
        {"a b@c", "s", "b"},
        {"a@b\ncc:x@y", "s", "b"},
    };
    for (const auto& texts : refused) sendMail(texts);
    EXPECT_TRUE(opened.empty());
    // One line for each refused entry, so no refusal is silent and none is reported twice.
    EXPECT_EQ(log.lines().size(), std::size(refused));
}

// One call of feedbackMailUrl and the complete link expected from it; an empty body means that the
// link has no body field at all.
struct MailCase {
    const char* name;
    const char* recipient;
    const char* subject;
    const char* body;
    const char* url;
};

// GoogleTest finds this by argument type and prints the case name in place of the raw bytes of the
// struct.
void PrintTo(const MailCase& c, std::ostream* os) { *os << c.name; }

// Every character that means something in a URL arrives encoded, so no
// text can add a header, a recipient or an attachment.
const MailCase kMailCases[] = {
    {"plain", "anna@example.org", "Hello", "", "mailto:anna@example.org?subject=Hello"},
    {"plus_address", "a+b@example.org", "x", "", "mailto:a+b@example.org?subject=x"},
    {"spaces_and_brackets", "a@b.org", "[Android] My Piano", "", "mailto:a@b.org?subject=%5BAndroid%5D%20My%20Piano"},
    {"header_injection", "a@b.org", "x&cc=evil@x.org", "", "mailto:a@b.org?subject=x%26cc%3Devil%40x.org"},
    {"with_body", "a@b.org", "s?", "line 1\nline 2#", "mailto:a@b.org?subject=s%3F&body=line%201%0Aline%202%23"},
    {"non_ascii", "caf\xC3\xA9@b.org", "\xC3\xA9t\xC3\xA9", "", "mailto:caf%C3%A9@b.org?subject=%C3%A9t%C3%A9"},
    {"percent_and_slash", "a@b.org", "100% / 2", "", "mailto:a@b.org?subject=100%25%20%2F%202"},
};

class FeedbackMailUrlTest : public testing::TestWithParam<MailCase> {};

TEST_P(FeedbackMailUrlTest, TextsArePercentEncoded) {
    const MailCase& c = GetParam();
    // Receives the reason when no URL is returned, so that a failing case can print it.
    std::string why;
    const auto url = feedbackMailUrl(c.recipient, c.subject, c.body, &why);
    ASSERT_TRUE(url) << why;
    EXPECT_EQ(*url, c.url);
}

// GoogleTest puts these names into the test names, so each has to be unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Mail, FeedbackMailUrlTest, testing::ValuesIn(kMailCases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(DesktopHostTest, SwitchedOffTheAdvertsDoNothingAndTheMenuLogs) {
    installRecordingHost();
    uninstallHost();
    // With a host installed hideAd would clear this flag, so finding it still true shows that the
    // call did nothing.
    AdmobHelper::isAdShowing = true;
    AdmobHelper::hideAd();
    AdmobHelper::displayInterstitial();
    EXPECT_TRUE(AdmobHelper::isAdShowing);
    EXPECT_TRUE(log.lines().empty());
    // praise() and email() also wait for the helper, so that wait has to return with no host
    // installed.
    praise();
    email();
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(log.formatted(),
              (std::vector<std::string>{"D/game: get java method error.", "D/game: get java method error."}));
}

TEST_F(DesktopHostTest, InstallingAgainReplacesTheOpener) {
    installRecordingHost();
    std::vector<std::string> second;
    installDesktopHost(
        [&](const std::string& url, std::string*) {
            second.push_back(url);
            return true;
        },
        clock());
    // The new opener refers to a local vector; praise() waits until the helper is done with it,
    // before the test reads the vector and leaves.
    praise();
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(second, (std::vector<std::string>{kWebPage}));
}

// A directory that is the whole PATH for one test, holding a fake xdg-open
// (what SDL_OpenURL runs on Linux) that writes its arguments, one a line, to
// a FIFO; reading the FIFO waits for it without any timing.
class FakeXdgOpen {
public:
    FakeXdgOpen() {
        // mkdtemp replaces the X characters in place, so it needs a writable buffer, which
        // afterwards holds the real path.
        std::string pattern = (fs::temp_directory_path() / "melkey-host-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        dir_ = pattern;
        fifo_ = dir_ / "arguments.fifo";
        if (mkfifo(fifo_.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
        const fs::path program = dir_ / "xdg-open";
        // The shell is named by its full path and printf is built into it, so the script works
        // with nothing else on PATH. The temporary stream closes at the end of the statement, so
        // the script is complete before it is made executable.
        std::ofstream(program) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$MELKEY_FAKE_OUT\"\n";
        fs::permissions(program, fs::perms::owner_all);
        const char* path = std::getenv("PATH");
        // Copied at once, because setenv below may invalidate the pointer that getenv returned.
        savedPath_ = path != nullptr ? path : "";
        setenv("PATH", dir_.c_str(), 1);  // nothing else: the real xdg-open stays out of reach
        // The script inherits this variable from the test process and learns from it where to
        // write.
        setenv("MELKEY_FAKE_OUT", fifo_.c_str(), 1);
    }
    ~FakeXdgOpen() {
        setenv("PATH", savedPath_.c_str(), 1);
        unsetenv("MELKEY_FAKE_OUT");
        // The overload with an error code does not throw for file system errors, which would end
        // the process if they left a destructor.
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
    FakeXdgOpen(const FakeXdgOpen&) = delete;
    FakeXdgOpen& operator=(const FakeXdgOpen&) = delete;

    // The arguments of the next xdg-open that runs.
    std::vector<std::string> readArguments() const {
        std::ifstream in(fifo_);  // blocks until the program opens it
        std::vector<std::string> lines;
        // Ends when the script closes its end of the FIFO. If no xdg-open runs, opening the FIFO
        // above never returns and the test hangs instead of failing.
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

private:
    fs::path dir_;
    fs::path fifo_;
    std::string savedPath_;
};

TEST_F(DesktopHostTest, TheSystemOpenerRunsXdgOpenWithTheLinks) {
    // Made before the first press, so PATH already leads to the fake program when the opener looks
    // for one.
    FakeXdgOpen xdg;
    installDesktopHost(engine::openUrlWithSystem, clock());
    // praise() returns although nobody reads the FIFO yet: the opener starts xdg-open without
    // waiting for it to end. An opener that waited would block here for good.
    praise();
    EXPECT_EQ(xdg.readArguments(), (std::vector<std::string>{kWebPage}));
    email();
    EXPECT_EQ(xdg.readArguments(), (std::vector<std::string>{kMailUrl}));
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(DesktopHostTest, ThreeHundredPressesStartOneXdgOpen) {
    FakeXdgOpen xdg;
    // Changed on the worker thread, and read only after waitForDesktopHelper.
    int started = 0;
    installDesktopHost(
        [&](const std::string& url, std::string* error) {
            ++started;
            return engine::openUrlWithSystem(url, error);
        },
        clock());
    // Time stands still here, so presses 2 to 300 are dropped whether the first helper is still
    // running or has already handed its link over.
    for (int press = 0; press < 300; ++press) emailHost();
    EXPECT_EQ(xdg.readArguments(), (std::vector<std::string>{kMailUrl}));
    waitForDesktopHelper();
    EXPECT_EQ(started, 1);
    EXPECT_EQ(log.lines().size(), 299u);
}

// The second argument lists characters to keep besides the unreserved ones: with "@+", the text a
// b+c@d loses only its space to %20.
TEST(PercentEncode, KeepsOnlyUnreservedCharactersAndThoseAsked) {
    EXPECT_EQ(engine::host::percentEncode("aZ09-._~"), "aZ09-._~");
    EXPECT_EQ(engine::host::percentEncode("a b+c@d"), "a%20b%2Bc%40d");
    EXPECT_EQ(engine::host::percentEncode("a b+c@d", "@+"), "a%20b+c@d");
    // The explicit length keeps the NUL byte, at which a plain string literal would end.
    EXPECT_EQ(engine::host::percentEncode(std::string("\0\xFF", 2), "@"), "%00%FF");
}

}  // namespace
