// What the game's MIDI input costs, on a JACK server of its own (dummy
// backend, 256-frame periods at 48 kHz) with keyboards made through JACK's
// own API in the same process:
//
//   melkey_bench_midi_ports ports [N...]
//       For each N: a keyboard client with N output ports, then the game's
//       MIDI input opening them all: the threads, file descriptors and
//       private memory it adds (the keyboard's own are counted before it
//       starts), and the time to open them.
//   melkey_bench_midi_ports flood [SECONDS]
//       An unended system exclusive message sent as fast as JACK takes it
//       for SECONDS, a note struck inside it every 0.5 s: the notes that
//       came, and the memory (resident, private) each second.
//   melkey_bench_midi_ports comeback [TIMES]
//       The JACK server stopped and a new one started TIMES times with a
//       keyboard on it: the new server answering -> the game's port open.
//   melkey_bench_midi_ports memory
//       The process's memory with the MIDI input running and no keyboard:
//       first without a JACK server, then with one.
//
// Lines starting with RESULT are the figures.
#include <dirent.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchSupport.h"
#include "engine/backend/midi/MidiInput.h"
#include "engine/base/Log.h"
#include "engine/input/NoteQueue.h"
#include "tests/support/JackKeyboard.h"
#include "tests/support/JackServer.h"

namespace {

using Bytes = desktoptest::JackKeyboard::Bytes;

int entriesIn(const char* dir) {
    int n = 0;
    if (DIR* d = opendir(dir)) {
        while (dirent* e = readdir(d)) n += e->d_name[0] != '.';
        closedir(d);
    }
    return n;
}
int threads() { return entriesIn("/proc/self/task"); }
int fds() { return entriesIn("/proc/self/fd") - 1; }  // less the one reading it

// Kilobytes of /proc/self/smaps_rollup's field.
long rollup(const std::string& field) {
    std::ifstream in("/proc/self/smaps_rollup");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(field + ":", 0) != 0) continue;
        std::istringstream s(line.substr(field.size() + 1));
        long kb = 0;
        s >> kb;
        return kb;
    }
    return -1;
}
long privateKb() { return rollup("Private_Clean") + rollup("Private_Dirty"); }
long sharedKb() { return rollup("Shared_Clean") + rollup("Shared_Dirty"); }

void sleepSeconds(double s) { std::this_thread::sleep_for(std::chrono::duration<double>(s)); }

std::unique_ptr<desktoptest::JackServer> startServer() {
    auto jack = std::make_unique<desktoptest::JackServer>(256, false);
    if (!jack->running()) std::fprintf(stderr, "no JACK server: %s\n", jack->why().c_str());
    return jack;
}

int runPorts(const std::vector<int>& counts) {
    auto jack = startServer();
    if (!jack->running()) return 1;
    for (int n : counts) {
        std::vector<std::string> names;
        for (int i = 0; i < n; ++i) names.push_back(std::string("k").append(std::to_string(i)));
        desktoptest::JackKeyboard keyboard("Bench keyboard", names);
        if (!keyboard.ok()) return 1;
        sleepSeconds(0.3);
        const int t0 = threads(), f0 = fds();
        const long p0 = privateKb();
        engine::NoteQueue notes;
        const double start = bench::wallSeconds();
        {
            engine::MidiInput midi(notes, engine::MidiInput::System::Jack);
            if (n > 0 && !midi.waitForChanges(n, 120)) {
                std::fprintf(stderr, "not all %d ports opened\n", n);
                return 1;
            }
            if (n == 0) sleepSeconds(1.0);
            const double took = bench::wallSeconds() - start;
            sleepSeconds(0.5);
            std::printf("RESULT midi.ports ports=%d open=%zu threads=+%d fds=+%d private=+%ld kB open-all=%.1f ms\n", n,
                        midi.openPorts().size(), threads() - t0, fds() - f0, privateKb() - p0, took * 1e3);
            std::fflush(stdout);
        }
    }
    return 0;
}

int runFlood(double seconds) {
    auto jack = startServer();
    if (!jack->running()) return 1;
    engine::NoteQueue notes;
    engine::MidiInput midi(notes, engine::MidiInput::System::Jack);
    desktoptest::JackKeyboard keyboard("Bench keyboard", {"keys"});
    if (!midi.waitForChanges(1, 10)) return 1;
    Bytes chunk(256);
    for (std::size_t i = 0; i < chunk.size(); ++i) chunk[i] = static_cast<unsigned char>(i % 0x80);
    keyboard.send({0xF0, 0x7D});
    std::printf("INFO before: rss=%ld kB private=%ld kB\n", rollup("Rss"), privateKb());
    const double start = bench::wallSeconds();
    double nextNote = start + 0.5, nextSample = start + 1;
    int struck = 0;
    std::size_t came = 0;
    long rssMax = 0, privateMax = 0;
    std::vector<double> noteWaits;
    while (bench::wallSeconds() - start < seconds) {
        // Keep JACK's buffer full of the unended message.
        while (keyboard.pending() < 64) keyboard.send(chunk);
        const double now = bench::wallSeconds();
        if (now >= nextNote) {
            // A note struck inside it, then the message goes on unended.
            keyboard.send({0x90, 60, 100});
            keyboard.send({0xF0, 0x7D});
            ++struck;
            nextNote += 0.5;
        }
        engine::InputEvent e;
        while (notes.pop(e)) came += e.kind == engine::InputEvent::Kind::NoteDown;
        if (now >= nextSample) {
            const long rss = rollup("Rss"), priv = privateKb();
            rssMax = std::max(rssMax, rss);
            privateMax = std::max(privateMax, priv);
            std::printf("INFO t=%.0f s rss=%ld kB private=%ld kB sent=%.1f MB\n", now - start, rss, priv,
                        static_cast<double>(keyboard.bytesSent()) / 1e6);
            nextSample += 1;
        }
        sleepSeconds(0.001);
    }
    sleepSeconds(0.3);
    engine::InputEvent e;
    while (notes.pop(e)) came += e.kind == engine::InputEvent::Kind::NoteDown;
    std::printf(
        "RESULT midi.flood seconds=%.0f sent=%.1f MB notes-struck=%d notes-came=%zu rss-max=%ld kB "
        "private-max=%ld kB\n",
        seconds, static_cast<double>(keyboard.bytesSent()) / 1e6, struck, came, rssMax, privateMax);
    return 0;
}

int runComeback(int times) {
    auto jack = startServer();
    if (!jack->running()) return 1;
    engine::NoteQueue notes;
    engine::MidiInput midi(notes, engine::MidiInput::System::Automatic);
    int changes = 0;
    std::vector<double> back;
    for (int k = 0; k < times; ++k) {
        auto keyboard = std::make_unique<desktoptest::JackKeyboard>("Bench keyboard", std::vector<std::string>{"keys"});
        if (!midi.waitForChanges(++changes, 10)) return 1;
        jack.reset();
        if (!midi.waitForChanges(++changes, 10)) return 1;
        keyboard.reset();
        // Some time without a server, as after a stop.
        sleepSeconds(0.3 + 0.1 * (k % 5));
        jack = startServer();
        if (!jack->running()) return 1;
        // JackServer returns 0.2 s after the server first takes a client.
        const double answered = bench::wallSeconds() - 0.2;
        keyboard = std::make_unique<desktoptest::JackKeyboard>("Bench keyboard", std::vector<std::string>{"keys"});
        if (!midi.waitForChanges(++changes, 10)) {
            std::fprintf(stderr, "the keyboard did not come back\n");
            return 1;
        }
        back.push_back(bench::wallSeconds() - answered);
        keyboard.reset();
        if (!midi.waitForChanges(++changes, 10)) return 1;
    }
    bench::printSpread("midi.server-back-to-port-open", back, 1e3, "ms");
    return 0;
}

int runMemory() {
    engine::NoteQueue notes;
    auto show = [](const char* what) {
        std::printf("RESULT midi.memory %s rss=%ld kB private=%ld kB shared=%ld kB threads=%d fds=%d\n", what,
                    rollup("Rss"), privateKb(), sharedKb(), threads(), fds());
        std::fflush(stdout);
    };
    // No server anywhere this process looks.
    setenv("JACK_DEFAULT_SERVER", "melkey-bench-none", 1);
    show("before-midi");
    {
        engine::MidiInput midi(notes, engine::MidiInput::System::Jack);
        sleepSeconds(3);
        show("no-server");
    }
    auto jack = startServer();
    if (!jack->running()) return 1;
    engine::MidiInput midi(notes, engine::MidiInput::System::Jack);
    sleepSeconds(3);
    show(("server-no-keyboard midi=" + midi.systemName()).c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    engine::setLogThreshold(engine::LogPriority::Warn);
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "ports") {
        std::vector<int> counts;
        for (int i = 2; i < argc; ++i) counts.push_back(std::atoi(argv[i]));
        if (counts.empty()) counts = {0, 1, 10, 100, 300};
        return runPorts(counts);
    }
    if (mode == "flood") return runFlood(argc > 2 ? std::atof(argv[2]) : 20);
    if (mode == "comeback") return runComeback(argc > 2 ? std::atoi(argv[2]) : 10);
    if (mode == "memory") return runMemory();
    std::fprintf(stderr, "usage: melkey_bench_midi_ports ports [N...] | flood [SECONDS] | comeback [TIMES] | memory\n");
    return 2;
}
