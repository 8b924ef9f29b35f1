/*
 * Describes a two-page lesson of 26 notes as constant data, joined into one table that the shared
 * lesson reads. The names kPages, kScore, kNotes and kRests recur in the other songs, and the
 * unnamed namespace keeps them apart.
 */
#include "game/songs/SongTables.h"

namespace game {
namespace {

using enum PianoKey;

constexpr PageRow kPages[] = {
    {"Piano_Lamb_1/Piano_Lamb_1.ExportJson", 0, 0, 12},
    {"Piano_Lamb_2/Piano_Lamb_1.ExportJson", 1, 13, 25},
};

constexpr ScoreSegment kScore[] = {
    {0, 12, 0, 0},
    {13, 25, 1, 0},
};

constexpr PianoKey kNotes[] = {
    Mi, Re,  Do,  Re, Mi, Mi, Mi,                          // 0–6
    Re, Re,  Re,                                           // 7–9
    Mi, Sol, Sol,                                          // 10–12
    Mi, Re,  Do,  Re, Mi, Mi, Mi, Mi, Re, Re, Mi, Re, Do,  // 13–25
};
static_assert(std::size(kNotes) == 26);

// The rest at 13 falls on the page turn; the thirteen notes from there on run to the end without
// another.
constexpr DemoRest kRests[] = {
    {7, 0.6f, RestHandler::Stage},
    {10, 0.6f, RestHandler::Stage},
    {13, 0.6f, RestHandler::Stage},
};

}  // namespace

constexpr SongTable kLambSong{
    .screenClass = Screen::Lamb,
    .title = "Mary Had a Little Lamb",
    .backdrop = Backdrop::Plain,
    .pages = kPages,
    .score = kScore,
    .notes = kNotes,
    .demoStart = DemoStart::repeating(0.6f),
    .demoButtonPicture = "button/play.png",
    .demoRests = kRests,
    .demoEnd = 26,
    .finish = 25,
};
static_assert(songTableHolds(kLambSong));

}  // namespace game
