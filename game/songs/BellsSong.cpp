/*
 * Describes a two-page lesson of 51 notes as constant data for the shared lesson code. Pages,
 * segments, notes and rests all count in the same note numbers, so inserting a note shifts each
 * later number in every array and in the final table.
 */
#include "game/songs/SongTables.h"

namespace game {
namespace {

using enum PianoKey;

constexpr PageRow kPages[] = {
    {"Piano_Bells_1/Piano_You_1.ExportJson", 0, 0, 25},
    {"Piano_Bells_2/Piano_You_1.ExportJson", 0, 26, 50},
};

// The segments meet without a gap, 25 then 26, and their offsets are 0 because page 2 is numbered
// on from page 1.
constexpr ScoreSegment kScore[] = {
    {0, 25, 0, 0},
    {26, 50, 1, 0},
};

constexpr PianoKey kNotes[] = {
    Mi, Mi,  Mi,                                         // 0–2
    Mi, Mi,  Mi,                                         // 3–5
    Mi, Sol, Do, Re, Mi,                                 // 6–10
    Fa, Fa,  Fa,                                         // 11–13
    Fa, Fa,  Mi, Mi, Mi, Mi, Mi,  Re,  Re, Mi, Re, Sol,  // 14–25
    Mi, Mi,  Mi,                                         // 26–28
    Mi, Mi,  Mi,                                         // 29–31
    Mi, Sol, Do, Re, Mi,                                 // 32–36
    Fa, Fa,  Fa,                                         // 37–39
    Fa, Fa,  Mi, Mi, Mi, Mi, Sol, Sol, Fa, Re, Do,       // 40–50
};
static_assert(std::size(kNotes) == 51);

constexpr DemoRest kRests[] = {
    {3, 0.6f, RestHandler::Stage},  {6, 0.6f, RestHandler::Stage},  {11, 0.6f, RestHandler::Stage},
    {14, 0.6f, RestHandler::Stage}, {26, 0.6f, RestHandler::Stage}, {29, 0.6f, RestHandler::Stage},
    {32, 0.6f, RestHandler::Stage}, {37, 0.6f, RestHandler::Stage}, {40, 0.6f, RestHandler::Stage},
};

}  // namespace

// The extern declaration in SongTables.h gives this constant external linkage; without it,
// constexpr would keep the table private to the file. Here demoEnd is one above the note count,
// while finish is the index of the last note.
constexpr SongTable kBellsSong{
    .screenClass = Screen::Bells,
    .title = "Jingle Bells",
    .backdrop = Backdrop::Plain,
    .pages = kPages,
    .score = kScore,
    .notes = kNotes,
    .demoStart = DemoStart::repeating(0.6f),
    .demoButtonPicture = "button/hear.png",
    .demoRests = kRests,
    .demoEnd = 52,
    .finish = 50,
    // The demonstration shows page 2 together with the last note of page 1.
    .demoEarlySegmentStart = 26,
};
static_assert(songTableHolds(kBellsSong));

}  // namespace game
