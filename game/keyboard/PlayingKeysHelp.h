// What a player reads about the instrument keys (README and --help): which
// computer keys play which notes, how MIDI notes fold into the octave, and
// how the MIDI system is chosen.
#pragma once

#include <string>

namespace game {

// Several lines, each ending in a newline, for a terminal.
std::string playingKeysHelp();

}  // namespace game
