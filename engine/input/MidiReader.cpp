#include "engine/input/MidiReader.h"

#include "engine/input/PlayedNotes.h"

namespace engine {
namespace {

// Data bytes that follow a channel status (0x80..0xEF).
int dataBytesOf(std::uint8_t status) {
    switch (status & 0xF0) {
        case 0xC0:
        case 0xD0: return 1;
        default: return 2;
    }
}

// Data bytes of a system common status, or -1 for an undefined one.
int systemCommonBytes(std::uint8_t status) {
    switch (status) {
        case 0xF1:
        case 0xF3: return 1;
        case 0xF2: return 2;
        case 0xF6: return 0;
        default: return -1;
    }
}

}  // namespace

std::size_t MidiReader::notesHeld() const {
    std::size_t n = 0;
    for (bool h : held_) n += h ? 1 : 0;
    return n;
}

void MidiReader::read(const std::uint8_t* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) take(bytes[i]);
}

void MidiReader::take(std::uint8_t b) {
    // Real-time bytes may fall anywhere, even inside another message.
    if (b >= 0xF8) {
        if (b == 0xF9 || b == 0xFD) ++unreadable_;
        return;
    }
    if (b >= 0x80) {
        // Any other status ends a system exclusive and a message still
        // waiting for its data (which is then lost).
        if (partial_ || commonLeft_ > 0) ++unreadable_;
        partial_ = false;
        got_ = 0;
        commonLeft_ = 0;
        if (inSysex_) {
            inSysex_ = false;
            if (b == 0xF7) return;
        } else if (b == 0xF7) {
            ++unreadable_;
            return;
        }
        if (b == 0xF0) {
            inSysex_ = true;
            status_ = 0;
            return;
        }
        if (b > 0xF0) {
            // System common cancels running status.
            status_ = 0;
            const int n = systemCommonBytes(b);
            if (n < 0) {
                ++unreadable_;
            } else {
                commonLeft_ = n;
            }
            return;
        }
        status_ = b;
        partial_ = true;
        return;
    }
    if (inSysex_) return;
    if (commonLeft_ > 0) {
        --commonLeft_;
        return;
    }
    if (status_ == 0) {
        // A data byte with nothing to belong to.
        ++unreadable_;
        return;
    }
    // Under running status a data byte starts the next message; a message
    // may also come in pieces, across reads.
    partial_ = true;
    data_[got_++] = b;
    if (got_ < dataBytesOf(status_)) return;
    partial_ = false;
    got_ = 0;
    channelMessage(status_, data_[0], data_[1]);
}

void MidiReader::channelMessage(std::uint8_t status, std::uint8_t data1, std::uint8_t data2) {
    switch (status & 0xF0) {
        case 0x90:
            if (data2 > 0) {
                noteOn(data1, data2);
            } else {
                noteOff(data1);
            }
            break;
        case 0x80: noteOff(data1); break;
        case 0xB0:
            // All sound off and all notes off.
            if (data1 == 120 || data1 == 123) releaseAll();
            break;
        default: break;
    }
}

void MidiReader::noteOn(int midiNote, int velocity) {
    // Struck again while held: the key comes up and goes down again.
    if (held_[midiNote]) noteOff(midiNote);
    InputEvent e;
    e.kind = InputEvent::Kind::NoteDown;
    e.note = noteOfMidi(midiNote);
    e.velocity = gainOfVelocity(velocity);
    held_[midiNote] = sink_(e);
}

void MidiReader::noteOff(int midiNote) {
    if (!held_[midiNote]) return;
    InputEvent e;
    e.kind = InputEvent::Kind::NoteUp;
    e.note = noteOfMidi(midiNote);
    e.velocity = 0;
    // A release that cannot be queued stays held, to be released later.
    if (sink_(e)) held_[midiNote] = false;
}

void MidiReader::releaseAll() {
    for (int n = 0; n < 128; ++n) noteOff(n);
}

}  // namespace engine
