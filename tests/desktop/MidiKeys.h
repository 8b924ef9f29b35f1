// The MIDI note of each key in the octave from middle C (60), as a piano
// has them: what a MIDI keyboard sends for a key, and what a piano heard
// through the microphone plays.
#pragma once

#include <vector>

#include "tests/game/SongBook.h"

namespace songtest {

struct MidiKey {
    PianoKey key;
    int midi;
};
inline const std::vector<MidiKey> kMidiKeys = {
    {PianoKey::Do, 60},         {PianoKey::BlackFirst, 61}, {PianoKey::Re, 62},         {PianoKey::BlackSecond, 63},
    {PianoKey::Mi, 64},         {PianoKey::Fa, 65},         {PianoKey::BlackThird, 66}, {PianoKey::Sol, 67},
    {PianoKey::BlackFouth, 68}, {PianoKey::La, 69},         {PianoKey::BlackFifth, 70}, {PianoKey::Si, 71},
    {PianoKey::Do2, 72},
};

inline int midiOf(PianoKey key) {
    for (const MidiKey& k : kMidiKeys) {
        if (k.key == key) return k.midi;
    }
    return -1;
}

}  // namespace songtest
