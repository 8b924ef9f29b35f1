// The JACK server of a MIDI benchmark's own, and a virtual MIDI keyboard on
// it for the benchmarks that play the game (or a synth) from MIDI: its port
// is "Bench keyboard:keys".
#pragma once

#include <rtmidi/RtMidi.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "tests/support/JackServer.h"

namespace bench {

// A JACK server with the dummy backend at 48 kHz, 256-frame periods: jackd's
// default real-time scheduling, or without where that is not allowed. Null
// (and a line on stderr) when none starts; its name on stdout.
inline std::unique_ptr<desktoptest::JackServer> startJack() {
    auto jack = std::make_unique<desktoptest::JackServer>(256, true);
    if (!jack->running()) jack = std::make_unique<desktoptest::JackServer>(256, false);
    if (!jack->running()) {
        std::fprintf(stderr, "no JACK server: %s\n", jack->why().c_str());
        return nullptr;
    }
    std::printf("INFO jack=%s period=256 rate=48000\n", jack->name().c_str());
    return jack;
}

inline std::unique_ptr<RtMidiOut> plugKeyboard() {
    auto out = std::make_unique<RtMidiOut>(RtMidi::UNIX_JACK, "Bench keyboard");
    out->openVirtualPort("keys");
    return out;
}

inline void send(RtMidiOut& out, unsigned char status, int note, int velocity) {
    std::vector<unsigned char> m = {status, static_cast<unsigned char>(note), static_cast<unsigned char>(velocity)};
    out.sendMessage(&m);
}

}  // namespace bench
