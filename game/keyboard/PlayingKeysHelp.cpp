/*
 * Builds the plain-text help for playing from a computer keyboard or a MIDI keyboard.
 * playingKeysHelp calls row once for each key colour and joins the two charts with fixed
 * sentences. The charts are read from kComputerKeys and kKeyOfNote, so they follow a change in
 * those tables, while the sentences around them, the MIDI part included, have to be edited by
 * hand.
 */
#include "game/keyboard/PlayingKeysHelp.h"

#include <algorithm>
#include <array>

#include "engine/input/PlayedNotes.h"
#include "game/keyboard/PianoKey.h"

namespace game {
namespace {

// The note each played note (0 = do ... 12 = the upper do) is called.
constexpr std::array<const char*, engine::kPlayedNoteCount> kNoteWords = {
    "do", "do#", "re", "re#", "mi", "fa", "fa#", "sol", "sol#", "la", "la#", "si", "do'",
};

// "  A S D ...\n" for the keys of one colour, with the notes under them.
std::string row(bool black) {
    std::string keys = "  ", notes = "  ";
    for (const engine::ComputerKey& k : engine::kComputerKeys) {
        if (keyInfo(kKeyOfNote[static_cast<std::size_t>(k.note)]).black != black) continue;
        std::string cap = k.cap, word = kNoteWords[static_cast<std::size_t>(k.note)];
        // Each column is as wide as the longer of the two texts plus one space, which keeps a note
        // under its key: "A" over "do" gives width 3, so one is padded with two spaces and the
        // other with one.
        std::size_t width = std::max(cap.size(), word.size()) + 1;
        keys += cap + std::string(width - cap.size(), ' ');
        notes += word + std::string(width - word.size(), ' ');
    }
    // For a line of spaces alone, find_last_not_of gives npos, and npos + 1 wraps to 0, so just
    // the newline is left.
    auto trimmed = [](std::string line) { return line.substr(0, line.find_last_not_of(' ') + 1) + "\n"; };
    return trimmed(keys) + trimmed(notes);
}

}  // namespace

std::string playingKeysHelp() {
    return "Computer keys (by where they sit, on any layout; a key sounds when it goes down, and keys\n"
           "held together sound together). White keys, the home row:\n" +
           row(false) + "Black keys, the row above (R and I play nothing):\n" + row(true) +
           "MIDI keyboards: every MIDI input is opened, also one plugged in while the game runs.\n"
           "Note 60 (middle C) plays do, 61-72 the keys up to the upper do (do'). Lower notes are\n"
           "raised by octaves into 60-71, higher ones lowered by octaves into 61-72: so a C below\n"
           "plays do and a C above plays the upper do. How hard a key is struck sets how loud it plays.\n"
           "MIDI system: JACK when a JACK server runs, else ALSA's sequencer (/dev/snd/seq);\n"
           "MELKEY_MIDI=jack, MELKEY_MIDI=alsa or MELKEY_MIDI=off chooses.\n";
}

}  // namespace game
