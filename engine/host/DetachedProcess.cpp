/*
 * Starts helper programs that run beside the game and collects their exit status. spawnProcess()
 * only starts the child, leaving the caller to wait for it; launchDetached() builds on it and
 * gives the child a thread that waits. Failures to start are logged and come back as nullopt.
 */
#include "engine/host/DetachedProcess.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <system_error>
#include <thread>

#include "engine/base/Log.h"

extern char** environ;

namespace engine::host {
namespace {

constexpr const char* kTag = "host";

// posix_spawn attributes: no signal blocked, and the signals a game may have
// set to ignored back to default so the helper behaves normally.
class SpawnAttributes {
public:
    SpawnAttributes() {
        posix_spawnattr_init(&attributes_);
        sigset_t none;
        sigemptyset(&none);
        sigset_t toDefault;
        sigemptyset(&toDefault);
        for (int signal : {SIGPIPE, SIGCHLD, SIGHUP, SIGINT, SIGQUIT, SIGTERM}) sigaddset(&toDefault, signal);
        posix_spawnattr_setsigmask(&attributes_, &none);
        posix_spawnattr_setsigdefault(&attributes_, &toDefault);
        // Own process group: Ctrl-C on the game leaves the browser alone.
        posix_spawnattr_setpgroup(&attributes_, 0);
        // The settings above take effect only through their flags; without a flag, posix_spawn
        // ignores the matching value.
        posix_spawnattr_setflags(
            &attributes_, static_cast<short>(POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP));
    }
    ~SpawnAttributes() { posix_spawnattr_destroy(&attributes_); }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;

    const posix_spawnattr_t* get() const { return &attributes_; }

private:
    posix_spawnattr_t attributes_;
};

// Returns the raw wait status, to be read with WIFEXITED and its relatives, or -1 when none can be
// had.
int waitFor(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) == -1) {
        if (errno != EINTR) return -1;  // ECHILD: SIGCHLD ignored or reaped elsewhere
    }
    return status;
}

}  // namespace

std::optional<pid_t> spawnProcess(const std::vector<std::string>& argv) {
    if (argv.empty() || argv.front().empty()) {
        logError(kTag, "no program to start");
        return std::nullopt;
    }
    std::vector<char*> arguments;
    arguments.reserve(argv.size() + 1);
    // These pointers borrow argv's strings, which must stay unchanged until the spawn call
    // returns.
    for (const std::string& argument : argv) arguments.push_back(const_cast<char*>(argument.c_str()));
    arguments.push_back(nullptr);

    const SpawnAttributes attributes;
    pid_t pid = 0;
    // The error is the return value, not errno. A name without a slash is looked up in PATH.
    const int error = posix_spawnp(&pid, arguments[0], nullptr, attributes.get(), arguments.data(), environ);
    if (error != 0) {
        logWarn(kTag, "could not start " + argv.front() + ": " + std::strerror(error));
        return std::nullopt;
    }
    return pid;
}

// onReaped runs on the waiting thread, not the caller's, so what it captures must still be valid
// whenever the child ends.
std::optional<pid_t> launchDetached(const std::vector<std::string>& argv, std::function<void(int status)> onReaped) {
    const std::optional<pid_t> pid = spawnProcess(argv);
    if (!pid) return std::nullopt;
    try {
        std::thread([child = *pid, onReaped = std::move(onReaped)] {
            const int status = waitFor(child);
            if (onReaped) onReaped(status);
        }).detach();
    } catch (const std::system_error& error) {
        // The child is already running here, so its pid is still returned, but onReaped will not
        // be called.
        logWarn(kTag, "started " + argv.front() + " but cannot reap it: " + error.what());
    }
    return pid;
}

}  // namespace engine::host
