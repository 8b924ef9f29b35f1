#include "tests/support/JackServer.h"

#include <fcntl.h>
#include <jack/jack.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

namespace desktoptest {
namespace {

void quiet(const char*) {}

bool answers(const std::string& name) {
    jack_status_t status{};
    jack_client_t* client = jack_client_open(
        "melkey-test-probe", static_cast<jack_options_t>(JackNoStartServer | JackServerName), &status, name.c_str());
    if (!client) return false;
    jack_client_close(client);
    return true;
}

// Two servers starting (or one starting and one ending) at the same moment
// race on JACK's machine-wide registry, and one of them may then take no
// clients: one at a time, across every run on the machine.
class RegistryTurn {
public:
    RegistryTurn() {
        const std::string path = "/tmp/melkey-jack-test-registry-" + std::to_string(getuid()) + ".lock";
        fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ >= 0) flock(fd_, LOCK_EX);
    }
    ~RegistryTurn() {
        if (fd_ >= 0) close(fd_);
    }
    RegistryTurn(const RegistryTurn&) = delete;
    RegistryTurn& operator=(const RegistryTurn&) = delete;

private:
    int fd_ = -1;
};

}  // namespace

JackServer::JackServer(int periodFrames, bool realtime) {
    jack_set_error_function(quiet);
    jack_set_info_function(quiet);
    // JACK keeps a machine-wide table of a few servers (eight), and frees
    // the entry of a server that did not end cleanly only when a server of
    // the same name starts: names come from a small fixed set, the first
    // free one taken, so no run leaves the table fuller. A full table
    // ("Too many servers already active") is waited on for a while, as
    // others end theirs.
    constexpr int kNames = 8;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (int k = 0;; k = (k + 1) % kNames) {
        name_ = "melkey-test-" + std::to_string(k);
        if (start(periodFrames, realtime)) break;
        if (std::chrono::steady_clock::now() > giveUp) return;
        if (k == kNames - 1) std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    why_.clear();
    if (const char* before = std::getenv("JACK_DEFAULT_SERVER")) previous_ = before;
    setenv("JACK_DEFAULT_SERVER", name_.c_str(), 1);
}

bool JackServer::start(int periodFrames, bool realtime) {
    RegistryTurn turn;
    return startNamed(periodFrames, realtime);
}

bool JackServer::startNamed(int periodFrames, bool realtime) {
    const std::string lockPath = "/tmp/melkey-jack-test-" + name_ + "-" + std::to_string(getuid()) + ".lock";
    lock_ = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock_ >= 0 && flock(lock_, LOCK_EX | LOCK_NB) != 0) {
        close(lock_);
        lock_ = -1;
        return false;
    }
    const bool started = startLocked(periodFrames, realtime);
    if (!started && lock_ >= 0) {
        close(lock_);
        lock_ = -1;
    }
    return started;
}

bool JackServer::startLocked(int periodFrames, bool realtime) {
    // Someone else's server under this name.
    if (answers(name_)) return false;
    std::vector<std::string> args = {"jackd", realtime ? "--realtime" : "--no-realtime", "--name", name_, "--silent",
                                     // Clients of a loaded machine (tests side by side, sanitizers)
                                     // may answer late; they are not thrown out for it.
                                     "--timeout", "10000", "-d", "dummy", "-r", "48000", "-p",
                                     std::to_string(periodFrames)};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    char logPath[] = "/tmp/melkey-jackd-XXXXXX";
    const int logFd = mkstemp(logPath);
    const int nullFd = open("/dev/null", O_WRONLY | O_CLOEXEC);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        // The server ends with the process that started it, however that
        // ends (a test killed for taking too long included).
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent) _exit(127);
        if (nullFd >= 0) dup2(nullFd, 1);
        dup2(logFd >= 0 ? logFd : nullFd, 2);
        execvp("jackd", argv.data());
        _exit(127);
    }
    if (nullFd >= 0) close(nullFd);
    const int error = pid < 0 ? errno : 0;
    // What jackd said, for when it does not start.
    auto said = [&] {
        std::string text;
        if (logFd < 0) return text;
        char buffer[4096];
        const ssize_t n = pread(logFd, buffer, sizeof buffer, 0);
        if (n > 0) text.assign(buffer, static_cast<std::size_t>(n));
        return text;
    };
    auto done = [&](bool started) {
        if (logFd >= 0) {
            close(logFd);
            unlink(logPath);
        }
        return started;
    };
    if (error != 0) {
        why_ = "cannot start jackd (Debian's jackd2)";
        return done(false);
    }
    pid_ = pid;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!answers(name_)) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            why_ = WIFEXITED(status) && WEXITSTATUS(status) == 127 ? "cannot start jackd (Debian's jackd2)"
                                                                   : "jackd ended at start: " + said();
            return done(false);
        }
        if (std::chrono::steady_clock::now() > giveUp) {
            why_ = "jackd took no clients: " + said();
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
            return done(false);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // A server of the same name started by another run at the same moment
    // answers too, while this one gives up at once: it must still run.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        why_ = "jackd ended at start: " + said();
        return done(false);
    }
    return done(true);
}

JackServer::~JackServer() {
    stop();
    if (lock_ >= 0) close(lock_);
}

void JackServer::stop() {
    if (pid_ <= 0) return;
    RegistryTurn turn;
    if (previous_) {
        setenv("JACK_DEFAULT_SERVER", previous_->c_str(), 1);
    } else {
        unsetenv("JACK_DEFAULT_SERVER");
    }
    kill(pid_, SIGTERM);
    int status = 0;
    // jackd waits for its clients' goodbyes. Killed, it would leave its
    // entry in JACK's table of servers: it is given a long while.
    for (int i = 0; i < 1500; ++i) {
        if (waitpid(pid_, &status, WNOHANG) == pid_) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, &status, 0);
}

}  // namespace desktoptest
