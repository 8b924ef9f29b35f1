// What an attacker can hand the game from outside: scripts that are devices
// or huge, assets that are FIFOs or links out of the asset folder, outputs
// that cannot be written, signals, numbers beyond any range. Each case must
// end in bounded time with one clear log line (or exit status) and no crash.
// Cases that could block run in a child process with a deadline, so a
// regression fails the test instead of hanging it.
#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "engine/backend/common/ExactFit.h"
#include "engine/io/AssetStore.h"
#include "engine/run/SoundMixdown.h"
#include "engine/scene/Label.h"
#include "engine/script/Script.h"
#include "engine/start/DesktopRun.h"
#include "engine/ui/LayoutReader.h"
#include "game/songs/LessonScreens.h"
#include "tests/game/GameTestSupport.h"

#ifndef MELKEY_GAME_BINARY
#error "MELKEY_GAME_BINARY must name the game's executable"
#endif
#ifndef MELKEY_LSAN_SUPPRESSIONS
#error "MELKEY_LSAN_SUPPRESSIONS must name tests/lsan.supp"
#endif

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A folder of its own for each case, readable by an unprivileged user (the
// permission cases drop root in a child process).
class Scratch {
public:
    // mkdtemp replaces the six X's inside the string it is given, so the pattern goes into a
    // writable buffer with its own terminating zero, and the finished name is read back from
    // there. A folder that cannot be made throws, which fails the test before any case works on a
    // wrong path.
    Scratch() {
        std::string pattern = (fs::temp_directory_path() / "melkey-hostile-XXXXXX").string();
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (!::mkdtemp(buffer.data())) throw std::runtime_error("mkdtemp failed");
        dir_ = buffer.data();
        // mkdtemp makes the folder with mode 0700. Opened to 0755 here, it can be entered and
        // listed by a child that has become user 65534; otherwise the permission cases would be
        // stopped at this folder instead of at the file or folder they prepare.
        fs::permissions(dir_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
    }
    // The error_code form keeps a failed removal from throwing out of a destructor. remove_all
    // deletes symbolic links themselves without following them, so the links the cases make to
    // /etc/passwd or /dev/full go while their targets stay.
    ~Scratch() {
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
    const fs::path& dir() const { return dir_; }
    // Missing parent folders are made first, so a name such as "pictures/x.png" can be given
    // directly. The stream is a temporary that closes at the end of its statement, so the bytes
    // are handed to the system before the path is returned to a caller that opens it.
    fs::path write(const std::string& name, const std::string& bytes) const {
        fs::path p = dir_ / name;
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
        return p;
    }

private:
    fs::path dir_;
};

// A WAV of a sine tone at 440 Hz, 48 kHz stereo 16-bit, `seconds` long.
std::string toneWav(double seconds) {
    // One frame is two 16-bit samples, 4 bytes. toneWav(1.0) gives 48000 frames, 192000 bytes of
    // sound and, with the 44 bytes of header, a string of 192044 bytes.
    const std::uint32_t frames = static_cast<std::uint32_t>(seconds * 48000);
    std::string b;
    // Writes the lowest `bytes` bytes of `v`, least significant first, as WAV wants them whatever
    // the machine's own order: put(48000, 4), which is 0xBB80, appends 80 BB 00 00.
    auto put = [&](std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) b.push_back(static_cast<char>(v >> (8 * i)));
    };
    b += "RIFF";
    // The RIFF size leaves out its own 8 bytes of id and size: 36 remaining header bytes plus the
    // sound, so 192036 for one second. The tests below check the same relation in the game's own
    // files as riff = data + 36.
    put(36 + frames * 4, 4);
    b += "WAVEfmt ";
    put(16, 4);
    put(1, 2);
    put(2, 2);
    put(48000, 4);
    put(48000 * 4, 4);
    put(4, 2);
    put(16, 2);
    b += "data";
    put(frames * 4, 4);
    for (std::uint32_t f = 0; f < frames; ++f) {
        // The sample goes through int16_t on its way to uint16_t because converting a negative
        // double straight to an unsigned type is undefined. From int16_t it wraps in a defined
        // way, -1 to 65535, and put() then writes the two's complement bytes. A peak of 8000 stays
        // well inside 16 bits.
        const auto v =
            static_cast<std::uint16_t>(static_cast<std::int16_t>(8000 * std::sin(2 * M_PI * 440 * f / 48000.0)));
        put(v, 2);
        put(v, 2);
    }
    return b;
}

// A file that cannot be opened gives an empty string, not an error, so a caller that indexes into
// the result has to check its size first.
std::string readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs `body` in a child process that is killed after `limit`; what the body
// returns (and every log line, one a line) comes back as text. `hung` is set
// when the deadline passed: such a case fails rather than blocks the suite.
struct ChildResult {
    bool hung = false;
    // Stays -1 when the child was ended by a signal or the pipe could not be made; a body that
    // returned gives 0.
    int exitStatus = -1;
    std::string output;
};

// The body runs in a forked copy of this process. What it changes in memory, and a gtest assertion
// that fails in it, stay in that copy, so it must put everything worth checking into its returned
// text or the log. Whatever it uses from the parent, such as the Scratch folder, is prepared
// before the call.
ChildResult inChild(const std::function<std::string()>& body, std::chrono::seconds limit = 20s,
                    bool unprivileged = false) {
    int out[2];
    if (::pipe(out) != 0) return {};
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(out[0]);
        // The group is given up before the user, because after setuid the process would no longer
        // be allowed to change its group. If either step fails the child leaves with 100 and
        // without a "result: " line, so the caller's checks fail rather than pass with root's
        // rights. A run that is not root stays the user it is.
        if (unprivileged && ::geteuid() == 0) {
            // "nobody": root would read any file whatever its permissions.
            if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(100);
        }
        // Log lines go straight to the pipe with write, without a stdio buffer, so those written
        // before a crash or a kill still reach the parent. The tag is put in front, which is why
        // the tests look for text such as "assets: permission denied".
        engine::setLogSink([fd = out[1]](const engine::LogLine& line) {
            std::string text = line.tag + ": " + line.text + "\n";
            (void)!::write(fd, text.data(), text.size());
        });
        // The "result: " in front and the newline behind let a test match the whole answer, so
        // that "result: 1\n" is not found in a run that returned 10. The child then leaves with
        // _exit, which skips the exit handlers and stdio buffers copied from the test process;
        // they would otherwise run or be printed a second time.
        std::string result = "result: " + body() + "\n";
        (void)!::write(out[1], result.data(), result.size());
        ::_exit(0);
    }
    ::close(out[1]);
    // The parent has just closed its copy of the write end. With that copy open, read would not
    // report the end of the output when the child ends, and a finished case would wait until the
    // deadline.
    ChildResult r;
    // One deadline for the whole case, not for a single read: a child that keeps logging cannot
    // extend it. The steady clock does not jump when the system time is changed.
    auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            r.hung = true;
            ::kill(pid, SIGKILL);
            break;
        }
        pollfd p{out[0], POLLIN, 0};
        // A timeout gives 0 and an interrupted wait gives -1. Both go back to the head of the
        // loop, where the time left decides whether to wait again or to kill the child.
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
        char buffer[4096];
        ssize_t got = ::read(out[0], buffer, sizeof buffer);
        // Zero means that the write end is closed, which happens when the child ends in whatever
        // way. How it ended is learned from waitpid below.
        if (got <= 0) break;
        r.output.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(out[0]);
    // The child is waited for after a kill as well, so it does not stay behind as a zombie. A
    // child ended by a signal keeps exitStatus at -1, which is how the write tests notice one
    // ended by SIGXFSZ.
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (WIFEXITED(status)) r.exitStatus = WEXITSTATUS(status);
    return r;
}

// The search goes on one character after the last hit, so overlapping hits count: "aa" is found
// twice in "aaa". The tests mostly ask for exactly 1, which catches a missing message and a
// repeated one alike.
int countIn(const std::string& text, const std::string& fragment) {
    int n = 0;
    for (std::size_t at = text.find(fragment); at != std::string::npos; at = text.find(fragment, at + 1)) ++n;
    return n;
}

// The game's executable, run with `args`; `during` is called once it has
// printed `ready` on stderr (or at once when `ready` is empty).
struct GameRun {
    bool hung = false;
    int exitStatus = -1;  // 128 + n when a signal ended it
    bool killed = false;  // a signal ended it (it did not exit by itself)
    std::string out, err;
};

// Forks, points the child's standard output and error at two pipes and replaces it with the game;
// 127 means the executable could not be started. Nothing reads the pipes while `during` runs from
// the early call, so a callback there must end by itself and cannot wait for what the game prints.
// `limit` starts to count after that call.
GameRun runGame(const std::vector<std::string>& args, const std::string& ready = {},
                const std::function<void(pid_t)>& during = {}, std::chrono::seconds limit = 120s,
                bool stderrClosed = false) {
    int out[2], err[2];
    if (::pipe(out) != 0 || ::pipe(err) != 0) return {};
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        ::close(out[0]);
        ::close(err[0]);
        ::unsetenv("DISPLAY");
        ::unsetenv("WAYLAND_DISPLAY");
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        // Leaks inside system libraries are not this test's subject.
        ::setenv("LSAN_OPTIONS", "suppressions=" MELKEY_LSAN_SUPPRESSIONS ":print_suppressions=0", 1);
        // The parent may have ignored or blocked a signal; the game starts clean.
        for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) ::signal(signal, SIG_DFL);
        // execv wants a null-terminated array of non-const pointers, hence the casts and the
        // closing nullptr. The pointers lead into the child's own copy of `args`, which lasts
        // until execv replaces the process. "--no-host" comes before the case's own arguments.
        std::vector<char*> argv{const_cast<char*>(MELKEY_GAME_BINARY), const_cast<char*>("--no-host")};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(MELKEY_GAME_BINARY, argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    // Nobody reads the game's standard error: a terminal closed under it.
    if (stderrClosed) ::close(err[0]);
    GameRun r;
    bool signalled = ready.empty();
    // With standard error closed there is no second stream to wait for, so the end of standard
    // output alone ends the loop, and `err` stays empty: such a run can be judged by its exit
    // status but not by its messages.
    bool errOpen = !stderrClosed;
    if (signalled && during) during(pid);
    auto deadline = std::chrono::steady_clock::now() + limit;
    bool outOpen = true;
    while (outOpen || errOpen) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            r.hung = true;
            ::kill(pid, SIGKILL);
            break;
        }
        // Both pipes are watched together. Reading one to its end first could leave the game stuck
        // on the other once that pipe is full. A descriptor of -1 makes poll pass over the entry,
        // which is how a finished stream drops out without shifting the other's index.
        pollfd p[2] = {{outOpen ? out[0] : -1, POLLIN, 0}, {errOpen ? err[0] : -1, POLLIN, 0}};
        if (::poll(p, 2, static_cast<int>(left.count())) <= 0) continue;
        for (int i = 0; i < 2; ++i) {
            // A pipe whose writer is gone may report POLLHUP without POLLIN. It has to lead to the
            // read as well, since the 0 that read returns is what marks the stream as finished;
            // otherwise the loop would spin until the deadline.
            if (!(p[i].revents & (POLLIN | POLLHUP))) continue;
            char buffer[4096];
            ssize_t got = ::read(p[i].fd, buffer, sizeof buffer);
            if (got <= 0) {
                (i == 0 ? outOpen : errOpen) = false;
                continue;
            }
            (i == 0 ? r.out : r.err).append(buffer, static_cast<std::size_t>(got));
        }
        // The search goes over all of the collected text and not just the last buffer, because
        // `ready` may arrive split over two reads. `signalled` keeps `during` from being called
        // again when more output follows.
        if (!signalled && r.err.find(ready) != std::string::npos) {
            signalled = true;
            if (during) during(pid);
        }
    }
    ::close(out[0]);
    // When the read end was closed before the loop, its number may belong to another file by now,
    // so it must not be closed a second time.
    if (!stderrClosed) ::close(err[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (WIFEXITED(status)) r.exitStatus = WEXITSTATUS(status);
    // A game that catches SIGINT and exits with 130 and one that SIGINT kills both give exitStatus
    // 130 here. `killed` tells them apart, and the signal tests check both.
    if (WIFSIGNALED(status)) {
        r.killed = true;
        r.exitStatus = 128 + WTERMSIG(status);
    }
    return r;
}

// Wraps the raw pointer from melkey_app_init in a unique_ptr, so the caller owns the application.
// runDesktop gets this function itself, not a finished application, while openLambThreeTimes calls
// it and hands over the result.
std::unique_ptr<engine::Application> makeGame() {
    return std::unique_ptr<engine::Application>(melkey_app_init(nullptr, nullptr));
}

// ---------------------------------------------------------------------------
// Script files: read only when they are regular files of at most 1 MiB.

struct ScriptFileCase {
    const char* name;
    std::function<std::string(const Scratch&)> make;  // the path given as --script
    const char* logged;                               // in the error, after the path
};

// gtest finds this overload by the argument's type and prints the case's name in its messages
// instead of the bytes of the struct. The other case types have one for the same reason.
void PrintTo(const ScriptFileCase& c, std::ostream* os) { *os << c.name; }

// The `make` functions run in the test process, before the child is started. /dev/zero has no end,
// so reading it whole would use up memory or time; the folder can be opened but not read as a
// file; the large script is 1048577 bytes, a single byte over the limit.
const ScriptFileCase kScriptFiles[] = {
    {"dev_zero", [](const Scratch&) { return std::string("/dev/zero"); }, "not a regular file"},
    {"folder", [](const Scratch& s) { return s.dir().string(); }, "a folder, not a file"},
    {"over_1_MiB", [](const Scratch& s) { return s.write("big.script", std::string(1024 * 1024 + 1, '#')).string(); },
     "larger than 1 MiB"},
    {"fifo",
     [](const Scratch& s) {
         // No one opens the other end of this FIFO, so a plain blocking open for reading would
         // wait for a writer until the deadline kills the child.
         fs::path p = s.dir() / "fifo.script";
         ::mkfifo(p.c_str(), 0644);
         return p.string();
     },
     "not a regular file"},
    {"missing", [](const Scratch& s) { return (s.dir() / "none.script").string(); }, "No such file"},
};

class ScriptFileTest : public ::testing::TestWithParam<ScriptFileCase> {};

TEST_P(ScriptFileTest, IsRefusedUnreadAndAtOnce) {
    const ScriptFileCase& c = GetParam();
    Scratch scratch;
    std::string path = c.make(scratch);
    ChildResult r = inChild([&] {
        engine::ScriptParse parse = engine::loadScriptFile(path);
        return parse.errors.size() == 1 && parse.errors[0].line == 0 ? parse.errors[0].message : parse.errorText();
    });
    ASSERT_FALSE(r.hung) << "reading the script blocked";
    EXPECT_EQ(countIn(r.output, "result: cannot read script \"" + path + "\": "), 1) << r.output;
    EXPECT_EQ(countIn(r.output, c.logged), 1) << r.output;
}

// The last argument names each instance after its case, so one can be picked with a filter. gtest
// accepts just letters, digits and underscores in these names and wants them unique, which binds
// the `name` fields of the tables.
INSTANTIATE_TEST_SUITE_P(Hostile, ScriptFileTest, ::testing::ValuesIn(kScriptFiles),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(ScriptFileLimit, AScriptOfExactly1MiBIsRead) {
    Scratch scratch;
    std::string text = "wait 1\n";
    // Fills up to the limit exactly: 7 bytes of "wait 1\n", 1048568 of '#' and a last newline make
    // 1048576. The row of '#' is a comment, so a script read to its end holds one command.
    text += std::string(1024 * 1024 - text.size() - 1, '#') + "\n";
    engine::ScriptParse parse = engine::loadScriptFile(scratch.write("full.script", text).string());
    EXPECT_TRUE(parse.ok()) << parse.errorText();
    EXPECT_EQ(parse.script.commands.size(), 1u);
}

// ---------------------------------------------------------------------------
// Asset files: regular files inside the root only, opened without blocking,
// each refusal named for what it is.

struct AssetCase {
    const char* name;
    std::function<void(const Scratch&)> make;  // puts "pictures/x.png" in place
    engine::AssetError error;
    const char* logged;  // the whole log line
    bool unprivileged = false;
};

void PrintTo(const AssetCase& c, std::ostream* os) { *os << c.name; }

// The target is stored in the link as it is written and need not exist. A relative one is resolved
// from the "pictures" folder, not from where the test runs.
void linkAs(const Scratch& s, const fs::path& target) {
    fs::create_directories(s.dir() / "pictures");
    fs::create_symlink(target, s.dir() / "pictures/x.png");
}

// `logged` is compared as a whole line, with the path as it was asked for and not the place a link
// leads to. For the climbing link, a scratch folder at /tmp/melkey-hostile-XXXXXX puts "pictures"
// three levels deep: three of the six ".." reach /, where further ones stay, so it ends at
// /etc/passwd.
const AssetCase kAssets[] = {
    {"fifo",
     [](const Scratch& s) {
         fs::create_directories(s.dir() / "pictures");
         ::mkfifo((s.dir() / "pictures/x.png").c_str(), 0644);
     },
     engine::AssetError::NotRegularFile, "not a regular file: \"pictures/x.png\""},
    {"folder", [](const Scratch& s) { fs::create_directories(s.dir() / "pictures/x.png"); },
     engine::AssetError::NotRegularFile, "not a regular file: \"pictures/x.png\""},
    {"link_to_etc_passwd", [](const Scratch& s) { linkAs(s, "/etc/passwd"); }, engine::AssetError::OutsideRoot,
     "real location outside the asset root, refused: \"pictures/x.png\""},
    {"link_climbing_out", [](const Scratch& s) { linkAs(s, "../../../../../../etc/passwd"); },
     engine::AssetError::OutsideRoot, "real location outside the asset root, refused: \"pictures/x.png\""},
    {"link_to_dev_zero", [](const Scratch& s) { linkAs(s, "/dev/zero"); }, engine::AssetError::OutsideRoot,
     "real location outside the asset root, refused: \"pictures/x.png\""},
    {"link_loop",
     [](const Scratch& s) {
         // x.png leads to y.png and y.png back to x.png. Both names lie inside the root, so the
         // loop has to be recognised as such and not as a link that leaves the root.
         linkAs(s, "y.png");
         fs::create_symlink("x.png", s.dir() / "pictures/y.png");
     },
     engine::AssetError::SymlinkLoop, "symbolic link loop: \"pictures/x.png\""},
    {"missing", [](const Scratch& s) { fs::create_directories(s.dir() / "pictures"); }, engine::AssetError::NotFound,
     "missing file \"pictures/x.png\""},
    {"permission_denied",
     [](const Scratch& s) {
         // The file is there with content before its permissions go, so the sole thing that can
         // stop the read is the missing right, and "missing file" would be a false report.
         fs::path p = s.write("pictures/x.png", "png");
         fs::permissions(p, fs::perms::none);
     },
     engine::AssetError::PermissionDenied, "permission denied: \"pictures/x.png\"", true},
    {"folder_not_searchable",
     [](const Scratch& s) {
         s.write("pictures/x.png", "png");
         // Without the execute bit no name inside the folder can be looked up, though the file in
         // it exists. The refusal comes from the path here and not from the file's own mode, and
         // must be named the same way.
         fs::permissions(s.dir() / "pictures", fs::perms::owner_read | fs::perms::owner_write);
     },
     engine::AssetError::PermissionDenied, "permission denied: \"pictures/x.png\"", true},
};

// Makes openat2 fail with `err` in this process: ENOSYS as on a kernel
// before 5.6, EPERM as under a container filter that does not know it. The
// store's real-path check must then refuse the same files for the same
// reasons.
bool withoutOpenat2(int err) {
    // The filter loads the number of the system call and compares it with openat2. On a match the
    // jump offset is 0 and the next instruction returns the error; otherwise the offset is 1,
    // which skips that instruction and allows the call. The error number is masked to the bits a
    // filter's return value has for data.
    sock_filter code[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_openat2, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (static_cast<unsigned>(err) & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program{static_cast<unsigned short>(sizeof code / sizeof code[0]), code};
    // Without root the kernel accepts a filter only from a process that has given up gaining
    // privileges, so the prctl has to come first. Neither step can be undone, which is why this
    // belongs in a child process and not in the test itself.
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           ::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &program) == 0;
}

// 0: openat2 as the kernel has it; else the error it is made to fail with.
class AssetFileTest : public ::testing::TestWithParam<std::tuple<AssetCase, int>> {};

// Each case runs in a child: a FIFO could block the open, the filter must not outlive the case,
// and the permission cases change the user. The store's answer comes back as "refused" with the
// number of the error, its log lines as lines that begin with "assets: ".
TEST_P(AssetFileTest, IsRefusedWithoutBlockingAndNamedForWhatItIs) {
    const AssetCase& c = std::get<0>(GetParam());
    const int openat2Error = std::get<1>(GetParam());
    Scratch scratch;
    c.make(scratch);
    ChildResult r = inChild(
        [&] {
            // The filter goes in before the store is made, so no call of the store can reach the
            // real openat2. The child reports a refused filter as text because a skip has to be
            // declared in the parent.
            if (openat2Error && !withoutOpenat2(openat2Error)) return std::string("no seccomp filter");
            // Calls openat2 once with arguments that cannot succeed. Even a working openat2
            // returns -1 for them, so errno is compared too: just the chosen error shows that the
            // filter answered and that the case tests the path it is named for.
            if (openat2Error && (::syscall(SYS_openat2, -1, "", nullptr, 0) != -1 || errno != openat2Error)) {
                return std::string("openat2 still answers");
            }
            engine::AssetStore store(scratch.dir().string());
            engine::AssetError error = engine::AssetError::NoError;
            // This form hands the reason back through `error`. Together with the two logging reads
            // below it makes three reads of one file, after which the test still expects a single
            // "assets: " line.
            bool read = store.read("pictures/x.png", error).has_value();
            // The logging form, twice: the same file is reported once.
            store.read("pictures/x.png");
            store.read("pictures/x.png");
            return std::string(read ? "read" : "refused") + " " + std::to_string(static_cast<int>(error));
        },
        20s, c.unprivileged);
    ASSERT_FALSE(r.hung) << "opening the asset blocked";
    // A machine that allows no seccomp filter cannot take openat2 away.
    if (r.output.find("result: no seccomp filter") != std::string::npos) GTEST_SKIP() << "no seccomp filter here";
    // The newline at the end is part of the match: without it an expected "refused 1" would also
    // be found in "refused 12".
    EXPECT_EQ(countIn(r.output, "result: refused " + std::to_string(static_cast<int>(c.error)) + "\n"), 1) << r.output;
    EXPECT_EQ(countIn(r.output, "assets: " + std::string(c.logged) + "\n"), 1) << r.output;
    // The check above finds the expected line once; this one rules out another message from the
    // store beside it.
    EXPECT_EQ(countIn(r.output, "assets: "), 1) << r.output;
}

// Pairs each of the nine files with the three ways openat2 can answer, 27 cases in all. The suffix
// keeps their names apart, for example "fifo_by_openat2" and "fifo_by_real_path_no_openat2".
INSTANTIATE_TEST_SUITE_P(Hostile, AssetFileTest,
                         ::testing::Combine(::testing::ValuesIn(kAssets), ::testing::Values(0, ENOSYS, EPERM)),
                         [](const auto& p) {
                             return std::string(std::get<0>(p.param).name) + (std::get<1>(p.param) == 0 ? "_by_openat2"
                                                                              : std::get<1>(p.param) == ENOSYS
                                                                                  ? "_by_real_path_no_openat2"
                                                                                  : "_by_real_path_openat2_refused");
                         });

// Links that stay inside the root are followed; a folder at the top of the
// root may be a link (a root put together from other folders).
TEST(AssetLinks, InsideTheRootAreFollowed) {
    Scratch scratch;
    scratch.write("pictures/real.png", "bytes");
    fs::create_symlink("real.png", scratch.dir() / "pictures/alias.png");
    fs::create_directories(scratch.dir() / "elsewhere");
    scratch.write("elsewhere/sounds/a.mp3", "mp3");
    // This root holds nothing but two links into the first scratch folder. Reading
    // pictures/alias.png thus passes through two links: the top folder, then alias.png to real.png
    // beside it. In both cases the linked folder has the same name as its link, which the next
    // test shows to be a condition.
    Scratch root;
    fs::create_directory_symlink(scratch.dir() / "elsewhere/sounds", root.dir() / "sounds");
    fs::create_directory_symlink(scratch.dir() / "pictures", root.dir() / "pictures");
    engine::AssetStore store(root.dir().string());
    enginetest::LogCapture log;
    auto alias = store.read("pictures/alias.png");
    ASSERT_TRUE(alias);
    EXPECT_EQ(std::string(alias->begin(), alias->end()), "bytes");
    auto sound = store.read("sounds/a.mp3");
    ASSERT_TRUE(sound);
    EXPECT_EQ(std::string(sound->begin(), sound->end()), "mp3");
    EXPECT_TRUE(log.lines().empty());
}

// A top folder linked elsewhere must lead to a folder of its own name: a
// link named like a game folder cannot open the rest of the system.
TEST(AssetLinks, AtTheTopLeadOnlyToAFolderOfTheSameName) {
    // The targets end in another name (/etc), in no name (/), in the root's parent (..) and in a
    // file. The expected reason is OutsideRoot in each case, also for sounds/etc/passwd, which
    // normally does not exist below the parent folder: the link itself is refused, before a lookup
    // behind it could say NotFound.
    const struct {
        const char* link;
        const char* target;
        const char* path;
    } cases[] = {
        {"pictures", "/etc", "pictures/passwd"},
        {"note", "/", "note/etc/passwd"},
        {"sounds", "..", "sounds/etc/passwd"},
        {"fonts", "/etc/passwd", "fonts/x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        Scratch root;
        fs::create_symlink(c.target, root.dir() / c.link);
        engine::AssetStore store(root.dir().string());
        engine::AssetError error = engine::AssetError::NoError;
        EXPECT_FALSE(store.read(c.path, error));
        EXPECT_EQ(error, engine::AssetError::OutsideRoot);
    }
}

// ---------------------------------------------------------------------------
// Writes: a screenshot or folder that cannot be written is one line and a
// failed run.

struct WriteCase {
    const char* name;
    std::function<std::string(const Scratch&)> makeOut;  // the --out folder
    const char* logged;
    // RLIM_INFINITY stands for no limit: the test then leaves the child's limits alone.
    rlim_t fileSizeLimit = RLIM_INFINITY;
};

void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }

// /dev/full can be opened but fails each write with "No space left on device". The FIFO has no
// reader, so a plain blocking open for writing would wait. With the size limit the file can be
// started but not finished, and in the last two cases a file stands where a folder is needed.
const WriteCase kWrites[] = {
    {"screenshot_on_dev_full",
     [](const Scratch& s) {
         fs::create_directories(s.dir() / "out");
         fs::create_symlink("/dev/full", s.dir() / "out/shot.png");
         return (s.dir() / "out").string();
     },
     "screenshot \"shot\" not written: cannot write"},
    {"screenshot_on_a_fifo",
     [](const Scratch& s) {
         fs::create_directories(s.dir() / "out");
         ::mkfifo((s.dir() / "out/shot.png").c_str(), 0644);
         return (s.dir() / "out").string();
     },
     "screenshot \"shot\" not written: cannot write"},
    {"file_size_limit", [](const Scratch& s) { return (s.dir() / "out").string(); },
     "screenshot \"shot\" not written: cannot write", 4096},
    {"out_folder_is_a_file", [](const Scratch& s) { return s.write("out", "a file").string(); }, "cannot make \""},
    {"out_folder_under_a_file", [](const Scratch& s) { return (s.write("file", "x") / "out").string(); },
     "cannot make \""},
};

class FailedWriteTest : public ::testing::TestWithParam<WriteCase> {};

// Two statuses are checked. The child's exit status is 0 when the body came to its end, whatever
// the run did; the status of the run itself comes back as text and must be 1.
TEST_P(FailedWriteTest, IsOneLineAndAFailedRun) {
    const WriteCase& c = GetParam();
    Scratch scratch;
    std::string out = c.makeOut(scratch);
    std::string script = scratch.write("run.script", "wait 0.2\nscreenshot shot\n").string();
    ChildResult r = inChild([&] {
        // The limit is set inside the child, since it holds for a whole process and a lowered hard
        // limit cannot be raised again without privileges. It counts for files and not for pipes,
        // so the log and the result still reach the parent.
        if (c.fileSizeLimit != RLIM_INFINITY) {
            rlimit limit{c.fileSizeLimit, c.fileSizeLimit};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        engine::DesktopOptions options;
        options.assetRoot = MELKEY_ASSET_ROOT;
        options.headless = true;
        options.scriptPath = script;
        options.outDir = out;
        return std::to_string(engine::runDesktop(options, makeGame));
    });
    ASSERT_FALSE(r.hung);
    EXPECT_EQ(r.exitStatus, 0) << "the child was killed (SIGXFSZ?)\n" << r.output;
    EXPECT_EQ(countIn(r.output, "result: 1\n"), 1) << r.output;
    EXPECT_EQ(countIn(r.output, c.logged), 1) << r.output;
    // With the size limit, the first part of the picture may already be on disk when writing
    // fails, and it must be gone afterwards. A link to /dev/full and a FIFO are not regular files,
    // so this holds for them without a removal.
    EXPECT_FALSE(fs::is_regular_file(fs::path(out) / "shot.png")) << "a cut-off picture stays";
    // The device is never removed or replaced.
    EXPECT_TRUE(fs::is_character_file("/dev/full"));
}

INSTANTIATE_TEST_SUITE_P(Hostile, FailedWriteTest, ::testing::ValuesIn(kWrites),
                         [](const auto& p) { return std::string(p.param.name); });

// ---------------------------------------------------------------------------
// The game's executable: arguments, signals and what it claims at the end.

struct ArgumentCase {
    const char* name;
    std::vector<std::string> args;
    const char* error;
};

void PrintTo(const ArgumentCase& c, std::ostream* os) { *os << c.name; }

// The empty string is a real argument here, handed over by execv as an entry of length zero. It
// differs from an option at the end of the line with no value after it.
const ArgumentCase kArguments[] = {
    {"empty_out", {"--headless", "--out", ""}, "--out needs a value that is not empty"},
    {"empty_script", {"--headless", "--script", ""}, "--script needs a value that is not empty"},
    {"empty_assets", {"--headless", "--assets", ""}, "--assets needs a value that is not empty"},
};

class GameArgumentTest : public ::testing::TestWithParam<ArgumentCase> {};

TEST_P(GameArgumentTest, BadValueGetsTheUsageLineAndExit2) {
    const ArgumentCase& c = GetParam();
    GameRun r = runGame(c.args);
    ASSERT_FALSE(r.hung);
    // Status 2 is kept for a bad command line; a run that started and then failed gives 1, as the
    // other tests of the game check.
    EXPECT_EQ(r.exitStatus, 2) << r.err;
    EXPECT_EQ(countIn(r.err, c.error), 1) << r.err;
    EXPECT_EQ(countIn(r.err, "usage: melkey"), 1) << r.err;
}

INSTANTIATE_TEST_SUITE_P(Hostile, GameArgumentTest, ::testing::ValuesIn(kArguments),
                         [](const auto& p) { return std::string(p.param.name); });

struct SignalCase {
    const char* name;
    int signal;
    int exitStatus;
};

void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }

// The statuses follow the shell's custom of 128 plus the signal's number: 2 for SIGINT, 15 for
// SIGTERM, 1 for SIGHUP.
const SignalCase kSignals[] = {{"SIGINT", SIGINT, 130}, {"SIGTERM", SIGTERM, 143}, {"SIGHUP", SIGHUP, 129}};

class StopSignalTest : public ::testing::TestWithParam<SignalCase> {};

TEST_P(StopSignalTest, EndsAHeadlessRunAtTheNextFrameWithItsFilesClosed) {
    const SignalCase& c = GetParam();
    Scratch scratch;
    // A day of virtual time: headless it takes seconds, far longer than the
    // moment between the first screenshot and the signal.
    std::string day = "wait 0.5\nscreenshot first\n";
    // 24 waits are needed for the day because a script accepts at most 3600 seconds in one wait.
    for (int hour = 0; hour < 24; ++hour) day += "wait 3600\n";
    std::string script = scratch.write("day.script", day).string();
    std::string out = (scratch.dir() / "out").string();
    // `ready` is empty, so the callback starts right after the fork and finds its moment by the
    // file instead of the output. It looks 30000 times at 2 ms, about a minute, and then sends the
    // signal anyway; if the screenshot never came, the check for it below fails.
    GameRun r = runGame({"--headless", "--script", script, "--out", out}, {}, [&](pid_t pid) {
        // Once the first screenshot is there the run is in its long wait.
        for (int i = 0; i < 30000 && !fs::exists(out + "/first.png"); ++i) {
            std::this_thread::sleep_for(2ms);
        }
        ::kill(pid, c.signal);
    });
    ASSERT_FALSE(r.hung) << "the signal did not stop the run";
    EXPECT_FALSE(r.killed) << "the signal killed the game instead of ending its run";
    EXPECT_EQ(r.exitStatus, c.exitStatus) << r.err;
    EXPECT_EQ(countIn(r.err, std::string("stopped by ") + c.name), 1) << r.err;
    EXPECT_TRUE(fs::is_regular_file(out + "/first.png"));
    // The sound so far is a whole WAV file: its RIFF size matches its length.
    std::string wav = readAll(out + "/sound.wav");
    ASSERT_GE(wav.size(), 44u);
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    // The bytes pass through uint8_t because char may be signed, and a byte such as 0xFF would
    // otherwise spread its sign over the higher bits. The top byte is widened to 32 unsigned bits
    // before the shift by 24, which could overflow an int. The size check above keeps the indexes
    // valid.
    std::uint32_t riff = static_cast<std::uint8_t>(wav[4]) | static_cast<std::uint8_t>(wav[5]) << 8 |
                         static_cast<std::uint8_t>(wav[6]) << 16 | static_cast<std::uint32_t>(wav[7]) << 24;
    EXPECT_EQ(riff + 8u, wav.size());
    // "are in" belongs to the line a successful run prints on standard output about its folder; a
    // case further down checks that it does appear then.
    EXPECT_EQ(countIn(r.out, "are in"), 0) << "a stopped run claims its files are complete";
}

INSTANTIATE_TEST_SUITE_P(Hostile, StopSignalTest, ::testing::ValuesIn(kSignals),
                         [](const auto& p) { return std::string(p.param.name); });

// The sizes a WAV file's header gives, beside the bytes it holds.
struct WavSizes {
    bool wav = false;  // RIFF, WAVE and a data chunk right after the format
    // The length of the file on disk, independent of what its header claims.
    std::uint64_t fileBytes = 0;
    std::uint32_t riff = 0, data = 0;
};

// Reads just the first 44 bytes, so it is cheap enough to be called every 2 ms on a file that is
// still growing. A file shorter than that comes back with `wav` false and both header sizes 0. For
// a missing file `fileBytes` holds file_size's error value, the largest number, so `wav` is to be
// checked first.
WavSizes wavSizes(const fs::path& p) {
    std::string b(44, '\0');
    std::ifstream in(p, std::ios::binary);
    in.read(b.data(), 44);
    b.resize(static_cast<std::size_t>(in.gcount()));
    std::error_code ignored;
    auto le32 = [&](std::size_t at) {
        return static_cast<std::uint32_t>(static_cast<std::uint8_t>(b[at])) |
               static_cast<std::uint32_t>(static_cast<std::uint8_t>(b[at + 1])) << 8 |
               static_cast<std::uint32_t>(static_cast<std::uint8_t>(b[at + 2])) << 16 |
               static_cast<std::uint32_t>(static_cast<std::uint8_t>(b[at + 3])) << 24;
    };
    WavSizes w;
    w.fileBytes = fs::file_size(p, ignored);
    if (b.size() < 44) return w;
    // "data" stands at byte 36 only when a 16-byte format chunk follows directly on the RIFF
    // header: 12 + 8 + 16. Its size is then at 40, right before the sound.
    w.wav = b.compare(0, 4, "RIFF") == 0 && b.compare(8, 4, "WAVE") == 0 && b.compare(36, 4, "data") == 0;
    w.riff = le32(4);
    w.data = le32(40);
    return w;
}

// Killed outright (no handler can run), a headless run leaves a WAV whose
// header is at most a second behind the sound in it: players read it up to
// there instead of finding no sound at all.
TEST(KilledRun, LeavesAWavPlayersReadUpToWhatWasWritten) {
    Scratch scratch;
    std::string day = "wait 0.5\nscreenshot first\n";
    for (int hour = 0; hour < 24; ++hour) day += "wait 3600\n";
    std::string script = scratch.write("day.script", day).string();
    std::string out = (scratch.dir() / "out").string();
    // The largest amount of sound the header was seen to tell of before the kill. It is the lower
    // bound for what has to be there afterwards.
    std::uint32_t seen = 0;
    GameRun r = runGame({"--headless", "--script", script, "--out", out}, {}, [&](pid_t pid) {
        // A few seconds of sound in the file, as its header says, and then the kill.
        for (int i = 0; i < 10000 && seen < 4 * 48000 * 4; ++i) {
            std::this_thread::sleep_for(2ms);
            if (fs::exists(out + "/sound.wav")) seen = wavSizes(out + "/sound.wav").data;
        }
        ::kill(pid, SIGKILL);
    });
    ASSERT_FALSE(r.hung);
    EXPECT_TRUE(r.killed);
    EXPECT_GE(seen, 4u * 48000 * 4) << "the header never told of the sound being written";
    WavSizes w = wavSizes(out + "/sound.wav");
    ASSERT_TRUE(w.wav);
    EXPECT_EQ(w.riff, w.data + 36);
    EXPECT_EQ(w.data % 4, 0u) << "whole stereo frames";
    // The game may have brought the header up to date between the last look and the kill, so the
    // size can be larger than `seen`, but it must not have gone back.
    EXPECT_GE(w.data, seen);
    EXPECT_LE(44 + std::uint64_t{w.data}, w.fileBytes) << "the header tells of sound that is not there";
    // At most a second of sound, and what waited to be written, beyond it.
    EXPECT_LE(w.fileBytes - 44 - w.data, engine::WavWriter::kHeaderEveryBytes + 64 * 1024);
}

// A disk that fills during the run: one line naming the file, a failed run,
// and a WAV whose header tells exactly of the whole frames it holds.
struct FullDiskCase {
    const char* name;
    // In the child, before the run: makes `out` fill after a few kilobytes.
    // False when this machine cannot (no mount without root).
    std::function<bool(const std::string& out)> limit;
    const char* logged;
};

void PrintTo(const FullDiskCase& c, std::ostream* os) { *os << c.name; }

const FullDiskCase kFullDisks[] = {
    {"file_size_limit",
     [](const std::string&) {
         // Not a whole number of frames after the header: the last one is cut.
         rlimit limit{100001, 100001};
         // The limit holds for this child alone. setrlimit works without root when it lowers a
         // limit, so this case can run where the mount below cannot.
         return ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
     },
     "File too large"},
    {"small_tmpfs",
     [](const std::string& out) {
         // A mount of this process's own, gone when it ends.
         fs::create_directories(out);
         // The order matters: first a mount namespace of its own, then all mounts in it made
         // private, so that the new one does not spread to the rest of the system, and then 96 KiB
         // of tmpfs over `out`. The parent still sees the empty folder below the mount.
         return ::unshare(CLONE_NEWNS) == 0 && ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                ::mount("melkey-full", out.c_str(), "tmpfs", 0, "size=96k") == 0;
     },
     "No space left on device"},
};

class FullDiskTest : public ::testing::TestWithParam<FullDiskCase> {};

TEST_P(FullDiskTest, LeavesAWavWhoseHeaderMatchesWhatItHolds) {
    const FullDiskCase& c = GetParam();
    Scratch scratch;
    std::string out = (scratch.dir() / "out").string();
    // At 192000 bytes a second, five seconds of sound come to 960000 bytes, far more than the
    // 100001 bytes of one case or the 96 KiB of the other, so the disk is full well before the
    // script ends.
    std::string script = scratch.write("run.script", "tap 480 320\nwait 5\n").string();
    ChildResult r = inChild([&] {
        if (!c.limit(out)) return std::string("cannot fill");
        engine::DesktopOptions options;
        options.assetRoot = MELKEY_ASSET_ROOT;
        options.headless = true;
        options.scriptPath = script;
        options.outDir = out;
        std::string result = std::to_string(engine::runDesktop(options, makeGame));
        // Read before the mount goes with this process.
        WavSizes w = wavSizes(out + "/sound.wav");
        return result + " wav " + std::to_string(w.wav) + " file " + std::to_string(w.fileBytes) + " riff " +
               std::to_string(w.riff) + " data " + std::to_string(w.data);
    });
    ASSERT_FALSE(r.hung);
    if (r.output.find("result: cannot fill") != std::string::npos) GTEST_SKIP() << "cannot fill a disk here";
    EXPECT_EQ(r.exitStatus, 0) << "the child was killed (SIGXFSZ?)\n" << r.output;
    EXPECT_EQ(countIn(r.output, "cannot write \"" + out + "/sound.wav\": " + c.logged), 1) << r.output;
    // The check above wants the full message once. This one wants the file's name once in the
    // whole output, so the writes that follow the first failure must not bring further lines about
    // it.
    EXPECT_EQ(countIn(r.output, "sound.wav"), 1) << r.output;
    std::size_t at = r.output.find("result: ");
    ASSERT_NE(at, std::string::npos) << r.output;
    int status = -1, wav = 0;
    unsigned long long file = 0, riff = 0, data = 0;
    // All five numbers have to be read, so this format and the text put together in the child must
    // be changed together. With fewer, the checks below would compare the starting values.
    ASSERT_EQ(std::sscanf(r.output.c_str() + at, "result: %d wav %d file %llu riff %llu data %llu", &status, &wav,
                          &file, &riff, &data),
              5)
        << r.output;
    EXPECT_EQ(status, 1);
    EXPECT_EQ(wav, 1);
    EXPECT_GT(data, 0u) << "the sound written before the disk filled is kept";
    EXPECT_EQ(data % 4, 0u) << "whole stereo frames";
    // With 100001 bytes allowed, 99957 are left after the header: 24989 whole frames, 99956 bytes,
    // and one byte over. A file filled to the limit thus has to end at 100000 bytes, with 99956 in
    // its header, and not keep the cut frame.
    EXPECT_EQ(file, 44 + data);
    EXPECT_EQ(riff, data + 36);
}

INSTANTIATE_TEST_SUITE_P(Hostile, FullDiskTest, ::testing::ValuesIn(kFullDisks),
                         [](const auto& p) { return std::string(p.param.name); });

// A closed standard error makes the game's log lines fail, not the game:
// each run writes at least one line there and ends as it would anyway.
TEST(ClosedStandardError, NeverEndsTheGame) {
    Scratch scratch;
    std::string script = scratch.write("run.script", "wait 0.2\n").string();
    // runGame closes the reading end, so a write to standard error fails with EPIPE and raises
    // SIGPIPE, which ends a process by default; runGame has just set that default. The messages
    // cannot be read, so the statuses 2 and 1 show that each run ended for its own reason.
    const struct {
        const char* name;
        std::vector<std::string> args;
        int exitStatus;
    } cases[] = {
        {"a bad argument", {"--headless", "--out", ""}, 2},
        {"a missing asset folder",
         {"--headless", "--script", script, "--assets", (scratch.dir() / "none").string()},
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GameRun r = runGame(c.args, {}, {}, 120s, true);
        ASSERT_FALSE(r.hung);
        EXPECT_FALSE(r.killed) << "ended by signal " << r.exitStatus - 128;
        EXPECT_EQ(r.exitStatus, c.exitStatus);
    }
}

// ---------------------------------------------------------------------------
// Numbers from outside: checked before any conversion (the sanitizer build
// traps a float-to-int overflow).

struct NumberCase {
    const char* name;
    const char* script;  // one line
    const char* error;   // empty: accepted
};

void PrintTo(const NumberCase& c, std::ostream* os) { *os << c.name; }

// The numbers fail at different steps. 1e400 is too large for a double and 3.5e38 for a float,
// while 1e20 fits both and is refused for its distance. 4294967296 is 2^32: cut to 32 bits it
// would become 0, a valid finger, so it must be checked before it is narrowed.
const NumberCase kScriptNumbers[] = {
    {"tap_1e20", "tap 1e20 40", "\"1e20 40\" is too far off the screen"},
    {"tap_beyond_double", "tap 1e400 40", "is not a point"},
    {"tap_beyond_float", "tap 40 -3.5e38", "too far off the screen"},
    {"tap_nan", "tap nan 40", "is not a point"},
    {"tap_just_off_the_screen", "tap -100000 100000", ""},
    {"wait_1e20", "wait 1e20", "wait needs seconds from 0 to 3600"},
    {"wait_inf", "wait inf", "wait needs seconds from 0 to 3600"},
    {"finger_beyond_int", "tap 1 1 4294967296", "finger must be 0 (the mouse) to 9"},
    {"key_beyond_int", "press 99999999999", "key must be \"back\" or a key code"},
};

class ScriptNumberTest : public ::testing::TestWithParam<NumberCase> {};

TEST_P(ScriptNumberTest, IsCheckedBeforeItIsConverted) {
    const NumberCase& c = GetParam();
    engine::ScriptParse parse = engine::parseScript(std::string(c.script) + "\n");
    if (std::string(c.error).empty()) {
        ASSERT_TRUE(parse.ok()) << parse.errorText();
        // Mapped to a window pixel the way a live run maps it.
        int px = 0, py = 0;
        // The window is twice the design size, so -100000 becomes -200000. This is the farthest
        // accepted distance in the table, and it still has to fit an int after scaling.
        engine::ExactFit{{960, 640}, 1920, 1280}.toPixel(parse.script.commands[0].position, px, py);
        EXPECT_EQ(px, -200000);
        return;
    }
    ASSERT_EQ(parse.errors.size(), 1u);
    EXPECT_NE(parse.errors[0].message.find(c.error), std::string::npos) << parse.errors[0].message;
}

INSTANTIATE_TEST_SUITE_P(Hostile, ScriptNumberTest, ::testing::ValuesIn(kScriptNumbers),
                         [](const auto& p) { return std::string(p.param.name); });

// A point far off the design area lands on a pixel far off the window, not
// on whatever an overflowing conversion gives.
TEST(ExactFitNumbers, FarPointsAreClampedToAFarPixel) {
    engine::ExactFit fit{{960, 640}, 1920, 1280};
    // `right` and `up` say which direction is checked. A case without `right` is checked to the
    // left if its x is negative; the third has x = 40, so its y alone counts. The bounds are a
    // thousand windows away: far off, without fixing the exact pixel at which the clamp stops.
    const struct {
        engine::Vec2 p;
        bool right, up;
    } cases[] = {{{1e20f, 40}, true, false},
                 {{-1e20f, 40}, false, false},
                 {{40, 1e30f}, false, true},
                 {{std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()}, true, false}};
    for (const auto& c : cases) {
        int px = 0, py = 0;
        fit.toPixel(c.p, px, py);
        if (c.right) {
            EXPECT_GT(px, 1920 * 1000);
        } else if (c.p.x < 0) {
            EXPECT_LT(px, -1920 * 1000);
        }
        if (c.up) {
            EXPECT_LT(py, -1280 * 1000) << "up in design is up the window";
        }
    }
    int px = 0, py = 0;
    // What x becomes from a NaN is left open; the call has to return and must not spoil y. 40
    // design units are 80 pixels, and y counts from the bottom in the design but from the top in
    // the window: 1280 - 80 = 1200.
    fit.toPixel({std::nanf(""), 40}, px, py);
    EXPECT_EQ(py, 1280 - 80);
}

struct LayoutNumberCase {
    const char* name;
    const char* node;  // the one child of the page
    const char* error;
};

void PrintTo(const LayoutNumberCase& c, std::ostream* os) { *os << c.name; }

// 1e308 is a valid double, so the JSON itself is well formed; the range check has to come from the
// reader. 1e39 and 1e40 are just beyond the largest float, about 3.4e38, and 2147483648 is one
// more than the largest int.
const LayoutNumberCase kLayoutNumbers[] = {
    {"position_1e308", R"({"type":"Panel","position":{"x":1e308,"y":0}})", "\"x\" is out of range"},
    {"position_minus_1e300", R"({"type":"Panel","position":{"x":0,"y":-1e300}})", "\"y\" is out of range"},
    {"size_1e40", R"({"type":"Panel","size":{"width":1e40,"height":1}})", "\"width\" is out of range"},
    {"anchor_1e39", R"({"type":"Panel","anchor":{"x":0,"y":1e39}})", "\"y\" is out of range"},
    {"zorder_1e308", R"({"type":"Panel","zOrder":1e308})", "\"zOrder\" is out of range"},
    {"zorder_2_pow_31", R"({"type":"Panel","zOrder":2147483648})", "\"zOrder\" is out of range"},
    {"far_but_in_range", R"({"type":"Panel","position":{"x":-999999,"y":999999},"zOrder":-999999})", ""},
};

// EngineTest already brings gtest's Test as a base, and TestWithParam would bring a second one.
// WithParamInterface adds the parameter alone.
class LayoutNumberTest : public enginetest::EngineTest, public ::testing::WithParamInterface<LayoutNumberCase> {};

TEST_P(LayoutNumberTest, IsCheckedBeforeItIsConverted) {
    const LayoutNumberCase& c = GetParam();
    // Wraps the case's node as the single child of an otherwise valid page, so that an error can
    // come from that node alone. The closing "]}}" ends the child list, the root and the document.
    std::string text =
        std::string(R"({"format":"melkey-layout","version":1,"root":{"type":"Panel","children":[)") + c.node + "]}}";
    engine::ui::LayoutResult result = engine::ui::LayoutReader::parse("far.ExportJson", text);
    if (std::string(c.error).empty()) {
        EXPECT_NE(result.root, nullptr) << result.detail;
        return;
    }
    // One number out of range refuses the whole page: there is no root with the node left out or
    // the value clamped. The file name passed to parse appears in the log line, which has to come
    // once.
    EXPECT_EQ(result.root, nullptr);
    EXPECT_EQ(result.error, engine::ui::LayoutError::BadShape);
    EXPECT_EQ(log_.count(std::string("\"far.ExportJson\": ") + c.error), 1);
}

INSTANTIATE_TEST_SUITE_P(Hostile, LayoutNumberTest, ::testing::ValuesIn(kLayoutNumbers),
                         [](const auto& p) { return std::string(p.param.name); });

// ---------------------------------------------------------------------------
// Messages that used to mislead: each says what happened, once.

struct MessageCase {
    const char* name;
    // Returns void because gtest's ASSERT macros leave the function with a plain return. A failed
    // ASSERT thus ends the check of this case, and the failure is counted for the test that called
    // it.
    std::function<void()> check;
};

void PrintTo(const MessageCase& c, std::ostream* os) { *os << c.name; }

// A copy of the shipped assets for a case to damage.
struct AssetCopy : Scratch {
    // The Scratch base is constructed first, so dir() already exists when the copying starts, and
    // its destructor removes the copy. A case can therefore overwrite pages without touching the
    // shipped assets.
    AssetCopy() { fs::copy(MELKEY_ASSET_ROOT, dir() / "assets", fs::copy_options::recursive); }
    std::string root() const { return (dir() / "assets").string(); }
};

// Returns the first half and leaves the file as it is; an odd length is rounded down, so 1001
// bytes give 500. The start of the file stays intact, so its format can still be recognised from
// it.
std::string cutInHalf(const std::string& file) {
    std::string bytes = readAll(file);
    return bytes.substr(0, bytes.size() / 2);
}

// The first Lamb lesson opened three times in one run, as a child going back
// and forth would.
void openLambThreeTimes(const std::string& root) {
    // One runner serves all three openings, which makes them one run: a message about the page
    // must not come again with the second or third scene. Each time a new scene is made, shown for
    // a frame and then run for half a second.
    engine::HeadlessRunner runner(root);
    runner.launch(makeGame());
    for (int i = 0; i < 3; ++i) {
        runner.director().replaceScene(game::screenInfo(game::Screen::Lamb).createScene());
        runner.frame();
        runner.advance(0.5);
    }
}

const MessageCase kMessages[] = {
    {"no_are_in_after_a_failed_run",
     [] {
         Scratch s;
         fs::create_directories(s.dir() / "out");
         fs::create_symlink("/dev/full", s.dir() / "out/shot.png");
         std::string script = s.write("run.script", "wait 0.2\nscreenshot shot\n").string();
         GameRun r = runGame({"--headless", "--script", script, "--out", (s.dir() / "out").string()});
         ASSERT_FALSE(r.hung);
         EXPECT_EQ(r.exitStatus, 1) << r.err;
         EXPECT_EQ(countIn(r.out, "are in"), 0) << r.out;
         EXPECT_EQ(countIn(r.err, "No space left on device"), 1) << r.err;
     }},
    {"are_in_after_a_run_that_wrote_everything",
     [] {
         // The counterpart of the case above. It shows that a good run does print "are in" with
         // its folder; without it, the checks that count zero of these words would still pass if
         // the wording changed.
         Scratch s;
         std::string script = s.write("run.script", "wait 0.2\nscreenshot shot\n").string();
         GameRun r = runGame({"--headless", "--script", script, "--out", (s.dir() / "out").string()});
         ASSERT_FALSE(r.hung);
         EXPECT_EQ(r.exitStatus, 0) << r.err;
         EXPECT_EQ(countIn(r.out, "are in " + (s.dir() / "out").string()), 1) << r.out;
     }},
    {"missing_assets_folder",
     [] {
         Scratch s;
         std::string script = s.write("run.script", "wait 0.2\n").string();
         GameRun r = runGame({"--headless", "--script", script, "--assets", (s.dir() / "none").string(), "--out",
                              (s.dir() / "out").string()});
         ASSERT_FALSE(r.hung);
         EXPECT_NE(r.exitStatus, 0);
         EXPECT_EQ(countIn(r.err, "asset folder \"" + (s.dir() / "none").string() + "\" does not exist"), 1) << r.err;
         // The folder is reported as a whole. If the game went on without it, each asset it asks
         // for could add a "missing file" line and bury the cause.
         EXPECT_EQ(countIn(r.err, "missing file"), 0) << r.err;
     }},
    {"assets_folder_is_a_file",
     [] {
         // Runs in the test process itself, since a file in place of the folder cannot block.
         // LogCapture then sees every line, and the message must be the only one.
         Scratch s;
         std::string file = s.write("assets", "x").string();
         engine::DesktopOptions options;
         options.assetRoot = file;
         options.headless = true;
         options.scriptPath = s.write("run.script", "wait 0.2\n").string();
         enginetest::LogCapture log;
         EXPECT_EQ(engine::runDesktop(options, makeGame), 1);
         EXPECT_EQ(log.count("asset folder \"" + file + "\" is not a folder"), 1);
         EXPECT_EQ(log.lines().size(), 1u);
     }},
    {"unreadable_assets_folder",
     [] {
         Scratch s;
         fs::create_directories(s.dir() / "assets");
         // Without read and execute rights the folder can be neither listed nor entered. Root
         // would pass both checks, so the run below takes place in a child as user 65534.
         fs::permissions(s.dir() / "assets", fs::perms::owner_write);
         std::string script = s.write("run.script", "wait 0.2\n").string();
         ChildResult r = inChild(
             [&] {
                 engine::DesktopOptions options;
                 options.assetRoot = (s.dir() / "assets").string();
                 options.headless = true;
                 options.scriptPath = script;
                 options.outDir = (s.dir() / "out").string();
                 return std::to_string(engine::runDesktop(options, makeGame));
             },
             20s, true);
         ASSERT_FALSE(r.hung);
         EXPECT_EQ(countIn(r.output, "result: 1\n"), 1) << r.output;
         EXPECT_EQ(countIn(r.output, "cannot be read: Permission denied"), 1) << r.output;
         EXPECT_EQ(countIn(r.output, "missing file"), 0) << r.output;
     }},
    {"permission_denied_is_not_missing",
     [] {
         Scratch s;
         fs::permissions(s.write("a.png", "x"), fs::perms::none);
         ChildResult r = inChild(
             [&] {
                 // The picture returned is of no interest here, only the log line the read leaves;
                 // hence the empty result.
                 engine::AssetStore(s.dir().string()).read("a.png");
                 return std::string();
             },
             20s, true);
         EXPECT_EQ(countIn(r.output, "assets: permission denied: \"a.png\""), 1) << r.output;
         EXPECT_EQ(countIn(r.output, "missing"), 0) << r.output;
     }},
    {"symlink_loop_is_not_missing",
     [] {
         Scratch s;
         fs::create_symlink("b.png", s.dir() / "a.png");
         fs::create_symlink("a.png", s.dir() / "b.png");
         enginetest::LogCapture log;
         engine::AssetStore(s.dir().string()).read("a.png");
         EXPECT_EQ(log.count("symbolic link loop: \"a.png\""), 1);
         EXPECT_EQ(log.count("missing"), 0);
     }},
    {"truncated_jpeg",
     [] {
         Scratch s;
         // Cut in its picture data: the decoder would draw the lower half grey.
         s.write("pictures/cut.jpg", cutInHalf(std::string(MELKEY_ASSET_ROOT) + "/note/bg.jpg"));
         enginetest::LogCapture log;
         engine::HeadlessRunner runner(s.dir().string());
         // A texture id of 0 is how the cache answers for a picture it refused. The same picture
         // whole would give another id, as the next case checks with a sound file.
         EXPECT_EQ(runner.director().textureCache().get("pictures/cut.jpg").id, 0u);
         EXPECT_EQ(log.count("picture cut off (no end marker), refused: \"pictures/cut.jpg\""), 1);
     }},
    {"whole_jpeg_is_not_cut_off",
     [] {
         // The counterpart of the cut picture: an intact one must load without a single log line,
         // so the search for the end marker may not refuse good files.
         enginetest::LogCapture log;
         engine::HeadlessRunner runner(MELKEY_TEST_DATA);
         EXPECT_NE(runner.director().textureCache().get("pictures/green_64x48.jpg").id, 0u);
         EXPECT_TRUE(log.lines().empty());
     }},
    {"truncated_png",
     [] {
         Scratch s;
         s.write("pictures/cut.png", cutInHalf(std::string(MELKEY_ASSET_ROOT) + "/note/ball_y.png"));
         enginetest::LogCapture log;
         engine::HeadlessRunner runner(s.dir().string());
         EXPECT_EQ(runner.director().textureCache().get("pictures/cut.png").id, 0u);
         EXPECT_EQ(log.count("picture cut off (no end chunk), refused: \"pictures/cut.png\""), 1);
         // The first half still begins as a PNG, so the message must name the cut and not claim
         // that the file is something else.
         EXPECT_EQ(log.count("not a picture"), 0);
     }},
    {"png_given_as_a_font",
     [] {
         Scratch s;
         s.write("fonts/x.ttf", readAll(std::string(MELKEY_ASSET_ROOT) + "/note/ball_y.png"));
         enginetest::LogCapture log;
         engine::HeadlessRunner runner(s.dir().string());
         // Two sizes of one font file are asked for. The refusal belongs to the file, so the
         // second size must not log it again.
         engine::Label::createWithTTF("Mary", "fonts/x.ttf", 22);
         engine::Label::createWithTTF("Lamb", "fonts/x.ttf", 30);
         EXPECT_EQ(log.count("not a font, refused: \"fonts/x.ttf\""), 1);
         EXPECT_EQ(log.count("cut off"), 0);
         // Empties the pool while the runner still exists, so what the labels above left in it is
         // released before the runner is destroyed at the end of the block.
         engine::AutoreleasePool::current().drain();
     }},
    {"mp3_cut_at_nine_tenths_plays_what_is_there",
     [] {
         Scratch s;
         std::string note = readAll(std::string(MELKEY_ASSET_ROOT) + "/sounds/do.mp3");
         s.write("sounds/cut.mp3", note.substr(0, note.size() * 9 / 10));
         enginetest::LogCapture log;
         engine::HeadlessRunner runner(s.dir().string());
         runner.director().audio().playEffect("sounds/cut.mp3");
         runner.director().audio().playEffect("sounds/cut.mp3");
         EXPECT_EQ(runner.backend().soundLog().size(), 2u) << "the cut note is played";
         // Mixes the logged sounds as they would be heard. Both were started without a frame in
         // between and so lie on top of each other: the mix lasts as long as one cut note, about
         // 1.67 seconds, and not twice that. `missing` at 0 shows that the cut file was decoded
         // rather than dropped.
         engine::Mixdown heard = engine::mixSoundLog(runner.backend().soundLog(), runner.director().assets());
         EXPECT_EQ(heard.sounds, 2);
         EXPECT_EQ(heard.missing, 0);
         // do lasts 1.85 s: nine tenths of it are there.
         EXPECT_NEAR(heard.pcm.seconds(), 1.85 * 0.9, 0.1);
         EXPECT_EQ(log.count("sounds/cut.mp3"), 1) << "one line";
         EXPECT_EQ(log.count("sound cut off: \"sounds/cut.mp3\" plays the"), 1);
     }},
    {"wav_cut_at_nine_tenths_plays_what_is_there",
     [] {
         Scratch s;
         // One second of a 440 Hz tone, 48 kHz stereo 16-bit, cut at nine tenths.
         std::string wav = toneWav(1.0);
         // Of 192044 bytes 172839 remain. Less the 44 of the header, that is 172795 bytes or 43198
         // whole frames, just under 0.9 seconds, while the header still announces the full 192000
         // bytes. The length has to come from what is there and not from the header.
         s.write("sounds/cut.wav", wav.substr(0, wav.size() * 9 / 10));
         enginetest::LogCapture log;
         engine::HeadlessRunner runner(s.dir().string());
         runner.director().audio().playEffect("sounds/cut.wav");
         runner.director().audio().playEffect("sounds/cut.wav");
         EXPECT_EQ(runner.backend().soundLog().size(), 2u) << "the cut sound is played";
         engine::Mixdown heard = engine::mixSoundLog(runner.backend().soundLog(), runner.director().assets());
         EXPECT_EQ(heard.sounds, 2);
         EXPECT_EQ(heard.missing, 0);
         EXPECT_NEAR(heard.pcm.seconds(), 0.9, 0.01);
         EXPECT_EQ(log.count("sounds/cut.wav"), 1) << "one line";
         EXPECT_EQ(log.count("sound cut off: \"sounds/cut.wav\" plays the 0.9 s that are there"), 1);
     }},
    {"unreadable_script_names_no_line_0",
     [] {
         Scratch s;
         engine::DesktopOptions options;
         options.assetRoot = MELKEY_ASSET_ROOT;
         options.headless = true;
         options.scriptPath = s.write("big.script", std::string(1024 * 1024 + 1, '#')).string();
         options.outDir = (s.dir() / "out").string();
         enginetest::LogCapture log;
         EXPECT_EQ(engine::runDesktop(options, makeGame), 1);
         EXPECT_EQ(log.count("cannot read script \"" + options.scriptPath + "\": "), 1);
         EXPECT_EQ(log.count("line 0"), 0);
         EXPECT_EQ(log.lines().size(), 1u);
     }},
    {"truncated_font",
     [] {
         Scratch s;
         s.write("fonts/cut.ttf", cutInHalf(std::string(MELKEY_ASSET_ROOT) + "/fonts/arial.ttf"));
         enginetest::LogCapture log;
         engine::HeadlessRunner runner(s.dir().string());
         engine::Label::createWithTTF("Mary", "fonts/cut.ttf", 22);
         engine::Label::createWithTTF("Lamb", "fonts/cut.ttf", 30);
         EXPECT_EQ(log.count("font file cut off, refused: \"fonts/cut.ttf\""), 1);
     }},
    {"broken_page_logged_once_per_run",
     [] {
         AssetCopy copy;
         const std::string page = "Piano_Lamb_1/Piano_Lamb_1.ExportJson";
         // The text stops after its first member, so the page is broken JSON. It replaces the page
         // in the copy, and truncation makes sure that nothing of the longer original is left
         // behind it.
         std::ofstream(fs::path(copy.root()) / page, std::ios::trunc) << "{\"format\": \"melkey-layout\", ";
         enginetest::LogCapture log;
         openLambThreeTimes(copy.root());
         EXPECT_EQ(log.count("\"" + page + "\""), 1);
         engine::AutoreleasePool::current().drain();
     }},
    {"page_without_a_ball_logged_once_per_run",
     [] {
         AssetCopy copy;
         const std::string page = "Piano_Lamb_1/Piano_Lamb_1.ExportJson";
         std::string text = readAll(fs::path(copy.root()) / page);
         // The name with its quotes is 9 characters long and is replaced by one of the same
         // length, so the page stays valid JSON and lacks just the ball. If the page no longer
         // held "Image_5", find would return npos and replace would throw, which fails the case
         // instead of testing an undamaged page.
         text.replace(text.find("\"Image_5\""), 9, "\"Image_x\"");
         std::ofstream(fs::path(copy.root()) / page, std::ios::trunc) << text;
         enginetest::LogCapture log;
         openLambThreeTimes(copy.root());
         EXPECT_EQ(log.count("\"" + page + "\" has no ball \"Image_5\""), 1);
         engine::AutoreleasePool::current().drain();
     }},
    {"nul_in_a_script_line_stays_visible",
     [] {
         // The length is given because a string made from the literal alone would end at the zero
         // byte after "fly". The 13 bytes are "fly", the zero, "away", a space, "now" and the
         // newline.
         engine::ScriptParse parse = engine::parseScript(std::string("fly\0away now\n", 13));
         ASSERT_EQ(parse.errors.size(), 1u);
         // The default sink writes to stderr.
         engine::LogSink previous = engine::setLogSink(nullptr);
         ::testing::internal::CaptureStderr();
         // The zero byte must come out as the four visible characters \x00. Written raw it would
         // be invisible in most terminals, and code that treats the line as a C string would lose
         // the rest of it.
         engine::logError("script", parse.errors[0].text());
         std::string err = ::testing::internal::GetCapturedStderr();
         // Puts the earlier sink back before the check, so the tests that follow in this process
         // log to where they did before.
         engine::setLogSink(previous);
         EXPECT_EQ(err, "E/script: line 1: unknown command \"fly\\x00away\"\n");
     }},
    {"101_character_screenshot_name",
     [] {
         engine::ScriptParse parse = engine::parseScript("screenshot " + std::string(101, 'a') + "\n");
         ASSERT_EQ(parse.errors.size(), 1u);
         EXPECT_EQ(parse.errors[0].message, "screenshot name is 101 characters long, at most 100 are allowed");
         // The other side of the limit: a name of exactly 100 characters must still pass, so the
         // comparison cannot be off by one without a failure here.
         EXPECT_TRUE(engine::parseScript("screenshot " + std::string(100, 'a') + "\n").ok());
     }},
};

class MisleadingMessageTest : public ::testing::TestWithParam<MessageCase> {};

TEST_P(MisleadingMessageTest, NowSaysWhatHappened) { GetParam().check(); }

INSTANTIATE_TEST_SUITE_P(Hostile, MisleadingMessageTest, ::testing::ValuesIn(kMessages),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
