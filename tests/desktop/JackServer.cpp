/*
 * Runs a private JACK server for the lifetime of an object. The constructor starts jackd with its
 * dummy driver under a unique name, probes it with short-lived clients until it answers, and then
 * points JACK_DEFAULT_SERVER at it. If that fails, why_ holds the reason and no process is left
 * running. The destructor clears the variable, then stops and reaps the process.
 */
#include "tests/desktop/JackServer.h"

#include <fcntl.h>
#include <jack/jack.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

extern char** environ;

namespace desktoptest {
namespace {

void quiet(const char*) {}

bool answers(const std::string& name) {
    jack_status_t status{};
    // JackNoStartServer keeps the probe from launching a server of its own, which would answer in
    // place of the one being waited for.
    jack_client_t* client = jack_client_open(
        "melkey-test-probe", static_cast<jack_options_t>(JackNoStartServer | JackServerName), &status, name.c_str());
    if (!client) return false;
    jack_client_close(client);
    return true;
}

}  // namespace

JackServer::JackServer(int periodFrames, bool realtime) {
    static std::atomic<int> counter{0};
    // The process id keeps test programs running side by side apart, and the counter separates
    // servers within one program.
    name_ = "melkey-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
    jack_set_error_function(quiet);
    jack_set_info_function(quiet);
    std::vector<std::string> args = {"jackd",
                                     realtime ? "--realtime" : "--no-realtime",
                                     "--name",
                                     name_,
                                     "--silent",
                                     "-d",
                                     "dummy",
                                     "-r",
                                     "48000",
                                     "-p",
                                     std::to_string(periodFrames)};
    std::vector<char*> argv;
    // argv points into the strings of args, so args must not change or go away before the spawn.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    int error = posix_spawnp(&pid, "jackd", &files, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&files);
    if (error != 0) {
        why_ = "cannot start jackd (Debian's jackd2)";
        return;
    }
    pid_ = pid;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!answers(name_)) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            // The process is already reaped, and -1 keeps the destructor from signalling an id
            // that may belong to another process by then.
            pid_ = -1;
            why_ = "jackd ended at start";
            return;
        }
        if (std::chrono::steady_clock::now() > giveUp) {
            why_ = "jackd took no clients";
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    setenv("JACK_DEFAULT_SERVER", name_.c_str(), 1);
}

JackServer::~JackServer() {
    if (pid_ <= 0) return;
    unsetenv("JACK_DEFAULT_SERVER");
    kill(pid_, SIGTERM);
    int status = 0;
    // jackd waits for its clients' goodbyes; it is not waited on for ever.
    for (int i = 0; i < 250; ++i) {
        if (waitpid(pid_, &status, WNOHANG) == pid_) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, &status, 0);
}

}  // namespace desktoptest
