/*
 * Holds one lesson as constant data: three score pages, the segments that tie notes to pages, 43
 * notes and the rests of the demonstration. The arrays are private to the file, and the one
 * exported table gathers them for the shared lesson. Nothing runs here; the asserts check the data
 * while building.
 */
#include "game/songs/SongTables.h"

namespace game {
namespace {

using enum PianoKey;

constexpr PageRow kPages[] = {
    {"Piano_Alphabet_1/Piano_Lamb_1.ExportJson", 0, 0, 15},
    {"Piano_Alphabet_2/Piano_Lamb_1.ExportJson", 1, 16, 28},
    {"Piano_Alphabet_3/Piano_Lamb_1.ExportJson", 2, 0, 13},
};

// A row holds the first and last note, the page's index and an offset. Note 42 becomes 42 - 29 =
// 13, the last place on page index 2.
constexpr ScoreSegment kScore[] = {
    {0, 15, 0, 0},
    {16, 28, 1, 0},
    {29, 42, 2, 29},
};

constexpr PianoKey kNotes[] = {
    Do,  Do,  Sol, Sol, La, La, Sol,  // 0–6
    Fa,  Fa,  Mi,  Mi,                // 7–10
    Re,  Re,  Re,  Re,  Do,           // 11–15
    Sol, Sol, Fa,                     // 16–18
    Mi,  Mi,  Re,                     // 19–21
    Sol, Sol, Sol, Fa,                // 22–25
    Mi,  Mi,  Re,                     // 26–28
    Do,  Do,  Sol, Sol, La, La, Sol,  // 29–35
    Fa,  Fa,  Mi,  Mi,  Re, Re, Do,   // 36–42
};
static_assert(std::size(kNotes) == 43);

// Each index opens a new row of kNotes; the two SpeadStage rests are the shorter ones.
constexpr DemoRest kRests[] = {
    {7, 0.6f, RestHandler::Stage},  {11, 0.4f, RestHandler::SpeadStage}, {16, 0.6f, RestHandler::Stage},
    {19, 0.6f, RestHandler::Stage}, {22, 0.4f, RestHandler::SpeadStage}, {26, 0.6f, RestHandler::Stage},
    {29, 0.6f, RestHandler::Stage}, {36, 0.6f, RestHandler::Stage},
};

}  // namespace

constexpr SongTable kAlphabetSong{
    .screenClass = Screen::Alphabet,
    .title = "The ABC Song",
    .backdrop = Backdrop::ScoreStrip,
    .pages = kPages,
    .score = kScore,
    .notes = kNotes,
    .demoStart = DemoStart::repeating(0.6f),
    .demoButtonPicture = "button/play.png",
    .demoRests = kRests,
    .demoEnd = 43,
    .finish = 42,
    // The demonstration shows page 2 together with the last note of page 1.
    .demoEarlySegmentStart = 16,
    // Turning to page 3 leaves the last ball of page 2 lit.
    .demoTurnKeepsBallAt = 29,
};
static_assert(songTableHolds(kAlphabetSong));

}  // namespace game
