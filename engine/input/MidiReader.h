// Reads one MIDI device's messages into played notes. Knows running status,
// skips system exclusive, real-time and system common bytes and every
// channel message but the notes, and counts what it cannot read (a data
// byte with no status before it, a message cut short, an undefined status)
// instead of trusting it. Each device has its own reader; not thread-safe.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>

#include "engine/input/InputEvent.h"

namespace engine {

class MidiReader {
public:
    // Receives each note; returns false when it could not take it (a
    // dropped press is then not counted as held).
    using Sink = std::function<bool(const InputEvent&)>;

    explicit MidiReader(Sink sink) : sink_(std::move(sink)) {}

    // One message as the MIDI API delivered it (it may hold several under
    // running status, or a piece of one, which the next read completes).
    void read(const std::uint8_t* bytes, std::size_t count);
    // Releases every note still held (the device went, or said all notes off).
    void releaseAll();

    std::size_t unreadable() const { return unreadable_; }
    std::size_t notesHeld() const;

private:
    void take(std::uint8_t byte);
    void channelMessage(std::uint8_t status, std::uint8_t data1, std::uint8_t data2);
    void noteOn(int midiNote, int velocity);
    void noteOff(int midiNote);

    Sink sink_;
    // The running status (0 for none) and the data of its message so far.
    std::uint8_t status_ = 0;
    std::uint8_t data_[2] = {0, 0};
    int got_ = 0;
    // A channel message began and is not complete.
    bool partial_ = false;
    // Data bytes still to skip of a system common message.
    int commonLeft_ = 0;
    bool inSysex_ = false;
    std::array<bool, 128> held_{};
    // Read by the thread that watches the ports.
    std::atomic<std::size_t> unreadable_{0};
};

}  // namespace engine
