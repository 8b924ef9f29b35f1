// Figures of the real game in a real SDL window (run it under Xvfb):
//
//   melkey_bench_window latency [RELEASES] [--x11]   bench/window/latency.cpp
//   melkey_bench_window demo                         bench/window/demo.cpp
//   melkey_bench_window frames [ROUNDS]              bench/window/frames.cpp
//   melkey_bench_window items                        bench/window/items.cpp
//
// Defaults: SDL_RENDER_DRIVER=software, SDL_AUDIODRIVER=disk writing to
// /dev/null (paced like a sound card). Lines starting with RESULT are the
// figures.
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench/window/WindowHarness.h"

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "latency") {
        int releases = argc > 2 && argv[2][0] != '-' ? std::atoi(argv[2]) : 300;
        bool x11 = false;
        for (int i = 2; i < argc; ++i) x11 = x11 || std::strcmp(argv[i], "--x11") == 0;
        return benchwindow::runLatency(releases, x11);
    }
    if (mode == "demo") return benchwindow::runDemo();
    if (mode == "frames") return benchwindow::runFrames(argc > 2 ? std::atoi(argv[2]) : 3);
    if (mode == "items") return benchwindow::runItems();
    std::fprintf(stderr, "usage: melkey_bench_window latency [RELEASES] [--x11] | demo | frames [ROUNDS] | items\n");
    return 2;
}
