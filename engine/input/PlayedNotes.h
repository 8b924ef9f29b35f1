// The octave that the computer keyboard and MIDI keyboards play: thirteen
// semitones, from do (0, MIDI note 60, middle C) to the upper do (12, MIDI
// note 72). Sources turn what they read into NoteDown and NoteUp events of
// these numbers; a screen maps them onto its keys.
#pragma once

#include <array>
#include <set>

#include <cstddef>
#include "engine/input/InputEvent.h"

namespace engine {

constexpr int kPlayedNoteCount = 13;
constexpr int kMiddleC = 60;

// One key of the computer keyboard that plays a note. Keys are read by where
// they sit, not what they print, so every national layout plays the same:
// the home row plays the white keys, the row above the black keys.
struct ComputerKey {
    int scanCode;     // USB HID usage, which is what SDL's scancodes are
    const char* cap;  // the letter on a US keyboard, for help texts
    int note;         // 0..12
};

inline constexpr std::array<ComputerKey, 13> kComputerKeys = {{
    {4, "A", 0},
    {26, "W", 1},
    {22, "S", 2},
    {8, "E", 3},
    {7, "D", 4},
    {9, "F", 5},
    {23, "T", 6},
    {10, "G", 7},
    {28, "Y", 8},
    {11, "H", 9},
    {24, "U", 10},
    {13, "J", 11},
    {14, "K", 12},
}};
static_assert(kComputerKeys.size() == kPlayedNoteCount, "one computer key a note");

constexpr bool inNoteOrder() {
    for (std::size_t i = 0; i < kComputerKeys.size(); ++i) {
        if (kComputerKeys[i].note != static_cast<int>(i)) return false;
    }
    return true;
}
static_assert(inNoteOrder(), "row i of kComputerKeys plays note i");

// The note a computer key plays, or -1 for a key that plays nothing (R and
// I among them, as there is no black key between mi and fa or si and do).
int noteOfScanCode(int scanCode);

// Turns the computer keyboard's key events (KeyDown and KeyUp with their
// scanCode) into played notes: a held key goes down once (repeats are
// dropped), and comes up only after it went down.
class ComputerKeyNotes {
public:
    // False when the key plays no note or the event changes nothing.
    bool translate(const InputEvent& key, InputEvent& note);

private:
    std::set<int> down_;
};

// The note a MIDI note number plays: 60..72 as they are; below 60 raised
// by octaves into 60..71, above 72 lowered by octaves into 61..72, so a C
// below plays do and a C above plays the upper do. Numbers outside 0..127
// fold the same way.
int noteOfMidi(int midiNote);

// The gain of a MIDI velocity (1..127): (velocity / 127) to the power
// 1.5 / log10(127) (about 0.713), so velocity 1 is 30 dB below velocity 127
// and every step up is louder; 0 and below are silent.
float gainOfVelocity(int velocity);

}  // namespace engine
