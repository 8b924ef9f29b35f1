// The long monkey run: many seeds, a million events or more, bounded by a
// time limit. Build it with the sanitizer preset; it exits non-zero when any
// rule was broken.
//   melkey_monkey [seeds=50] [events-per-seed=20000] [max-seconds=1800]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/robust/Monkey.h"

// Plays seeds 1, 2, 3 and so on in turn, each with a new Monkey but all handed the same Report, so
// the closing totals and the exit code cover the whole run.
int main(int argc, char** argv) {
    unsigned seeds = argc > 1 ? static_cast<unsigned>(std::strtoul(argv[1], nullptr, 10)) : 50;
    unsigned long perSeed = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 20000;
    double maxSeconds = argc > 3 ? std::strtod(argv[3], nullptr) : 1800;
    // When set, the environment variable wins over the path built in, even if it is empty.
    const char* root = std::getenv("MELKEY_ASSETS");
    std::string assets = root ? root : MELKEY_ASSET_ROOT;

    auto start = std::chrono::steady_clock::now();
    monkey::Report report;
    unsigned done = 0;
    for (unsigned seed = 1; seed <= seeds; ++seed) {
        monkey::Monkey m(assets, seed);
        m.run(perSeed, report);
        ++done;
        double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("seed %u: %llu events so far, %.1f s\n", seed, static_cast<unsigned long long>(report.events),
                    elapsed);
        // A piped stdout is buffered, so without this a crash in the next seed could lose the line
        // telling how far the run got.
        std::fflush(stdout);
        // Checked only between seeds, so the limit can be overrun: at 50 s a seed, one begun at
        // 1790 s ends near 1840 s.
        if (elapsed > maxSeconds) break;
    }
    double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("monkey: %llu events over %u seeds in %.1f s, %llu launches, %zu screens reached:",
                static_cast<unsigned long long>(report.events), done, elapsed,
                static_cast<unsigned long long>(report.launches), report.screensReached.size());
    for (const std::string& s : report.screensReached) std::printf(" %s", s.c_str());
    std::printf("\nmonkey: %llu rule violations\n", static_cast<unsigned long long>(report.violationCount));
    for (const std::string& v : report.violations) std::printf("  %s\n", v.c_str());
    return report.violationCount == 0 ? 0 : 1;
}
