/*
 * Describes a three-page lesson of 60 notes as constant data, joined into one table that the
 * shared lesson reads. Each page takes twenty notes, and its range in kPages has to agree with the
 * segment for that page.
 */
#include "game/songs/SongTables.h"

namespace game {
namespace {

using enum PianoKey;

constexpr PageRow kPages[] = {
    {"Piano_Farm_1/Piano_You_1.ExportJson", 0, 0, 19},
    {"Piano_Farm_2/Piano_You_1.ExportJson", 1, 20, 39},
    {"Piano_Farm_3/Piano_You_1.ExportJson", 2, 40, 59},
};

constexpr ScoreSegment kScore[] = {
    {0, 19, 0, 0},
    {20, 39, 1, 0},
    {40, 59, 2, 0},
};

// The last twelve notes repeat the first twelve.
constexpr PianoKey kNotes[] = {
    Sol, Sol, Sol, Re,  Mi,  Mi, Re,      // 0–6
    Si,  Si,  La,  La,  Sol,              // 7–11
    Re,  Sol, Sol, Sol, Re,  Mi, Mi, Re,  // 12–19
    Si,  Si,  La,  La,  Sol,              // 20–24
    Re,  Re,  Sol, Sol, Sol,              // 25–29
    Re,  Re,  Sol, Sol, Sol,              // 30–34
    Sol, Sol, Sol,                        // 35–37
    Sol, Sol, Sol,                        // 38–40
    Sol, Sol, Sol, Sol,                   // 41–44
    Sol, Sol, Sol,                        // 45–47
    Sol, Sol, Sol, Re,  Mi,  Mi, Re,      // 48–54
    Si,  Si,  La,  La,  Sol,              // 55–59
};
static_assert(std::size(kNotes) == 60);

// Page turns and rests are separate matters. The turn at 20 falls on a rest, but the turn at 40
// falls inside the phrase 38–40, so no rest stands there.
constexpr DemoRest kRests[] = {
    {7, 0.6f, RestHandler::Stage},  {12, 0.6f, RestHandler::Stage}, {20, 0.6f, RestHandler::Stage},
    {25, 0.6f, RestHandler::Stage}, {30, 0.6f, RestHandler::Stage}, {35, 0.6f, RestHandler::Stage},
    {38, 0.6f, RestHandler::Stage}, {41, 0.6f, RestHandler::Stage}, {45, 0.6f, RestHandler::Stage},
    {48, 0.6f, RestHandler::Stage}, {55, 0.6f, RestHandler::Stage},
};

}  // namespace

constexpr SongTable kFarmSong{
    .screenClass = Screen::Farm,
    .title = "Old Macdonal Had A Farm",
    .backdrop = Backdrop::Plain,
    .pages = kPages,
    .score = kScore,
    .notes = kNotes,
    .demoStart = DemoStart::repeating(0.6f),
    .demoButtonPicture = "button/hear.png",
    .demoRests = kRests,
    .demoEnd = 61,
    .finish = 59,
};
// Checked while building, so a table that breaks the shared rules never reaches a running lesson.
static_assert(songTableHolds(kFarmSong));

}  // namespace game
