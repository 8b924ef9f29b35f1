/*
 * Describes a two-page lesson of 32 notes as constant data, joined into one table that the shared
 * lesson reads.
 */
#include "game/songs/SongTables.h"

namespace game {
namespace {

using enum PianoKey;

constexpr PageRow kPages[] = {
    {"Piano_Man_1/Piano_You_1.ExportJson", 0, 0, 12},
    {"Piano_Man_2/Piano_You_1.ExportJson", 0, 13, 31},
};

constexpr ScoreSegment kScore[] = {
    {0, 12, 0, 0},
    {13, 31, 1, 0},
};

constexpr PianoKey kNotes[] = {
    Sol, Mi,  Sol,                                       // 0–2
    Sol, Mi,  Sol,                                       // 3–5
    La,  Sol, Fa,  Mi, Re, Mi, Fa,                       // 6–12
    Mi,  Fa,  Sol, Do, Do, Do, Do, Do, Re, Mi, Fa, Sol,  // 13–24
    Sol, Re,  Re,  Fa, Mi, Re, Do,                       // 25–31
};
static_assert(std::size(kNotes) == 32);

// The four rests cut the song into phrases starting at 0, 3, 6, 13 and 25.
constexpr DemoRest kRests[] = {
    {3, 0.3f, RestHandler::Stage},
    {6, 0.3f, RestHandler::Stage},
    {13, 0.3f, RestHandler::Stage},
    {25, 0.3f, RestHandler::Stage},
};

}  // namespace

// The tempo of 0.3 stands in three places, demoStart, each rest and stagePeriod, and a change of
// speed has to reach them all.
constexpr SongTable kManSong{
    .screenClass = Screen::Man,
    .title = "This Old Man",
    .backdrop = Backdrop::Plain,
    .pages = kPages,
    .score = kScore,
    .notes = kNotes,
    .demoStart = DemoStart::repeating(0.3f),
    .demoButtonPicture = "button/hear.png",
    .demoRests = kRests,
    .demoEnd = 33,
    .finish = 31,
    // The fast song: its rests also restart at 0.3 s.
    .stagePeriod = 0.3f,
};
static_assert(songTableHolds(kManSong));

}  // namespace game
