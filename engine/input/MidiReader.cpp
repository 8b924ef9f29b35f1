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
    std::size_t i = 0;
    while (i < count) {
        std::uint8_t b = bytes[i];
        // Real-time bytes may fall anywhere, even inside another message.
        if (b >= 0xF8) {
            if (b == 0xF9 || b == 0xFD) ++unreadable_;
            ++i;
            continue;
        }
        if (inSysex_) {
            // System exclusive runs to its end byte or the next status.
            if (b < 0x80) {
                ++i;
                continue;
            }
            inSysex_ = false;
            if (b == 0xF7) {
                ++i;
                continue;
            }
        }
        if (b == 0xF0) {
            inSysex_ = true;
            runningStatus_ = 0;
            ++i;
            continue;
        }
        if (b >= 0xF0) {
            // System common cancels running status.
            runningStatus_ = 0;
            int n = systemCommonBytes(b);
            ++i;
            if (n < 0) {
                ++unreadable_;
                continue;
            }
            for (int k = 0; k < n && i < count && bytes[i] < 0x80; ++k) ++i;
            continue;
        }
        std::uint8_t status = runningStatus_;
        if (b >= 0x80) {
            status = b;
            runningStatus_ = b;
            ++i;
        } else if (status == 0) {
            // A data byte with nothing to belong to.
            ++unreadable_;
            ++i;
            continue;
        }
        int need = dataBytesOf(status);
        std::uint8_t data[2] = {0, 0};
        int got = 0;
        while (got < need && i < count && (bytes[i] < 0x80 || bytes[i] >= 0xF8)) {
            if (bytes[i] < 0x80) {
                data[got++] = bytes[i];
            } else if (bytes[i] == 0xF9 || bytes[i] == 0xFD) {
                ++unreadable_;
            }
            ++i;
        }
        if (got < need) {
            // Cut short: by the end of the message or by another status.
            ++unreadable_;
            continue;
        }
        channelMessage(status, data[0], data[1]);
    }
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
