/*
 * Describes a lesson of 42 notes on two pages as constant data for the shared lesson. Notes 28–41
 * repeat notes 0–13, so the last segment shows the first page again.
 */
#include "game/songs/SongTables.h"

namespace game {
namespace {

using enum PianoKey;

constexpr PageRow kPages[] = {
    {"Piano_Star_1/Piano_Lamb_1.ExportJson", 0, 0, 13},
    {"Piano_Star_2/Piano_Lamb_1.ExportJson", 1, 14, 27},
};

// In the third row the offset 28 brings the repeat back to the page's own numbers: note 41 becomes
// 41 - 28 = 13.
constexpr ScoreSegment kScore[] = {
    {0, 13, 0, 0},
    {14, 27, 1, 0},
    {28, 41, 0, 28},
};

constexpr PianoKey kNotes[] = {
    Do,  Do,  Sol, Sol, La, La, Sol,  // 0–6
    Fa,  Fa,  Mi,  Mi,  Re, Re, Do,   // 7–13
    Sol, Sol, Fa,  Fa,  Mi, Mi, Re,   // 14–20
    Sol, Sol, Fa,  Fa,  Mi, Mi, Re,   // 21–27
    Do,  Do,  Sol, Sol, La, La, Sol,  // 28–34
    Fa,  Fa,  Mi,  Mi,  Re, Re, Do,   // 35–41
};
static_assert(std::size(kNotes) == 42);

constexpr DemoRest kRests[] = {
    {7, 0.6f, RestHandler::Stage},  {14, 0.6f, RestHandler::Stage}, {21, 0.6f, RestHandler::Stage},
    {28, 0.6f, RestHandler::Stage}, {35, 0.6f, RestHandler::Stage},
};

}  // namespace

constexpr SongTable kStarSong{
    .screenClass = Screen::Star,
    .title = "Twinkle Twinkle Little Star",
    .backdrop = Backdrop::Plain,
    .pages = kPages,
    .score = kScore,
    .notes = kNotes,
    .demoStart = DemoStart::repeating(0.6f),
    .demoButtonPicture = "button/play.png",
    .demoRests = kRests,
    .demoEnd = 42,
    .finish = 41,
};
static_assert(songTableHolds(kStarSong));

}  // namespace game
