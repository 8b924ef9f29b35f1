// Starting a desktop helper program (xdg-open, xdg-email) without a shell
// and without waiting for it.
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace engine::host {

// Starts argv[0] (looked up on PATH) with exactly these arguments, in its
// own process group. The caller must reap it. Nothing on failure (logged:
// e.g. the program is not installed).
std::optional<pid_t> spawnProcess(const std::vector<std::string>& argv);

// Starts it as spawnProcess does and returns at once with its pid; a
// detached thread reaps the child so no zombie stays, then calls onReaped
// with the wait status (-1 if someone else reaped it). Nothing when it could
// not start.
std::optional<pid_t> launchDetached(const std::vector<std::string>& argv,
                                    std::function<void(int status)> onReaped = {});

}  // namespace engine::host
