/*
 * Describes a two-page lesson of 24 notes as constant data, joined into one table that the shared
 * lesson reads. Note 13 opens both the second page and a new phrase, so the page row, the score
 * segment and a rest all carry that number.
 */
#include "game/songs/SongTables.h"

namespace game {
namespace {

using enum PianoKey;

constexpr PageRow kPages[] = {
    {"Piano_Down_1/Piano_You_1.ExportJson", 0, 0, 12},
    {"Piano_Down_2/Piano_You_1.ExportJson", 0, 13, 23},
};

constexpr ScoreSegment kScore[] = {
    {0, 12, 0, 0},
    {13, 23, 1, 0},
};

constexpr PianoKey kNotes[] = {
    Sol, La, Sol, Fa, Mi, Fa, Sol,  // 0–6
    Re,  Mi, Fa,                    // 7–9
    Mi,  Fa, Sol,                   // 10–12
    Sol, La, Sol, Fa, Mi, Fa, Sol,  // 13–19
    Re,                             // 20
    Sol,                            // 21
    Mi,  Do,                        // 22–23
};
static_assert(std::size(kNotes) == 24);

// Rests at 20, 21 and 22 leave notes 20 and 21 as phrases of a single note.
constexpr DemoRest kRests[] = {
    {7, 0.6f, RestHandler::Stage},  {10, 0.6f, RestHandler::Stage}, {13, 0.6f, RestHandler::Stage},
    {20, 0.6f, RestHandler::Stage}, {21, 0.6f, RestHandler::Stage}, {22, 0.6f, RestHandler::Stage},
};

}  // namespace

constexpr SongTable kDownSong{
    .screenClass = Screen::Down,
    .title = "London Bridge Is Falling Down",
    .backdrop = Backdrop::Plain,
    .pages = kPages,
    .score = kScore,
    .notes = kNotes,
    .demoStart = DemoStart::repeating(0.6f),
    .demoButtonPicture = "button/hear.png",
    .demoRests = kRests,
    .demoEnd = 25,
    .finish = 23,
};
static_assert(songTableHolds(kDownSong));

}  // namespace game
