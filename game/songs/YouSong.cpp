/*
 * Describes a two-page lesson of 24 notes as constant data, joined into one table that the shared
 * lesson reads.
 */
#include "game/songs/SongTables.h"

namespace game {
namespace {

using enum PianoKey;

constexpr PageRow kPages[] = {
    {"Piano_You_1/Piano_You_1.ExportJson", 0, 0, 12},
    {"Piano_You_2/Piano_You_1.ExportJson", 1, 13, 23},
};

constexpr ScoreSegment kScore[] = {
    {0, 12, 0, 0},
    {13, 23, 1, 0},
};

constexpr PianoKey kNotes[] = {
    Sol, Mi, Mi,                       // 0–2
    Fa,  Re, Re,                       // 3–5
    Do,  Re, Mi,  Fa,  Sol, Sol, Sol,  // 6–12
    Sol, Mi, Mi,                       // 13–15
    Fa,  Re, Re,                       // 16–18
    Do,  Mi, Sol, Sol, Do,             // 19–23
};
static_assert(std::size(kNotes) == 24);

// The rests follow the rows of kNotes; the one at 13 falls on the page turn.
constexpr DemoRest kRests[] = {
    {3, 0.6f, RestHandler::Stage},  {6, 0.6f, RestHandler::Stage},  {13, 0.6f, RestHandler::Stage},
    {16, 0.6f, RestHandler::Stage}, {19, 0.6f, RestHandler::Stage},
};

}  // namespace

// demoTurnKeepsBallAt has to follow the start of the second segment if the page break moves. The
// last note has index 23, which is finish.
constexpr SongTable kYouSong{
    .screenClass = Screen::You,
    .title = "Who Are You",
    .backdrop = Backdrop::Plain,
    .pages = kPages,
    .score = kScore,
    .notes = kNotes,
    .demoStart = DemoStart::repeating(0.6f),
    .demoButtonPicture = "button/hear.png",
    .demoRests = kRests,
    .demoEnd = 25,
    .finish = 23,
    // Turning to page 2 leaves the last ball of page 1 lit.
    .demoTurnKeepsBallAt = 13,
};
static_assert(songTableHolds(kYouSong));

}  // namespace game
