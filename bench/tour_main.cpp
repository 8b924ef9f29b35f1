// Plays a script (docs/script-format.md) against the real game on the
// headless backend, on virtual time, and nothing else: no screenshots and no
// sound track, so the process's peak memory is the game's own. Prints the
// screens the run reached and the peak resident memory.
//   melkey_bench_tour SCRIPT
#include <cstdio>
#include <fstream>
#include <set>
#include <string>

#include "bench/BenchSupport.h"
#include "engine/script/Script.h"

namespace {

long statusKb(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(status, line)) {
        if (line.rfind(prefix, 0) == 0) return std::stol(line.substr(prefix.size()));
    }
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: melkey_bench_tour SCRIPT\n");
        return 2;
    }
    engine::ScriptParse parse = engine::loadScriptFile(argv[1]);
    if (!parse.ok()) {
        std::fprintf(stderr, "%s\n", parse.errorText().c_str());
        return 2;
    }
    bench::HeadlessGame game;
    engine::HeadlessRunner& runner = game.runner();
    std::set<std::string> reached;
    auto note = [&] {
        if (const game::ScreenLayer* s = game::runningScreen()) reached.insert(bench::nameOf(s->screen()));
    };
    using Kind = engine::ScriptCommand::Kind;
    for (const engine::ScriptCommand& c : parse.script.commands) {
        if (game.director().hasEnded()) break;
        for (const engine::InputEvent& e : engine::inputEventsOf(c)) runner.deliver(e);
        if (c.kind == Kind::Wait) {
            // Frame by frame, to see every screen the run passes.
            for (double end = runner.now() + c.seconds; runner.now() < end - 1e-9;) {
                runner.frame(std::min(runner.frameInterval(), end - runner.now()));
                note();
            }
        }
        if (c.kind == Kind::Screenshot) runner.frame();
        note();
    }
    std::size_t plays = 0;
    for (const engine::SoundRecord& r : runner.backend().soundLog()) plays += r.kind == engine::SoundRecord::Kind::Play;
    std::printf("INFO screens reached %zu:", reached.size());
    for (const std::string& s : reached) std::printf(" %s", s.c_str());
    std::printf("\nINFO %zu sounds played, %.1f s of virtual time, %zu textures, %zu sounds decoded\n", plays,
                runner.now(), game.director().textureCache().size(), game.director().audio().cachedCount());
    std::printf("RESULT tour.headless.peak-rss %.1f MiB (VmHWM)\n", static_cast<double>(statusKb("VmHWM")) / 1024.0);
    return reached.size() == game::kScreenCount ? 0 : 1;
}
