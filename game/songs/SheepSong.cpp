/*
 * Describes a lesson of 52 notes on two pages as constant data for the shared lesson. The closing
 * sixteen notes repeat the opening ones, so the third segment goes back to the first page instead
 * of adding a third.
 */
#include "game/songs/SongTables.h"

namespace game {
namespace {

using enum PianoKey;

constexpr PageRow kPages[] = {
    {"Piano_Sheep_1/Piano_Lamb_1.ExportJson", 0, 0, 15},
    {"Piano_Sheep_2/Piano_Lamb_1.ExportJson", 1, 16, 35},
};

// The offset 36 maps the repeat onto the first page: note 36 becomes place 0 and note 51 becomes
// place 15.
constexpr ScoreSegment kScore[] = {
    {0, 15, 0, 0},
    {16, 35, 1, 0},
    {36, 51, 0, 36},
};

constexpr PianoKey kNotes[] = {
    Do, Do, Sol, Sol,               // 0–3
    La, La, La,  La,  Sol,          // 4–8
    Fa, Fa, Mi,  Mi,  Re,  Re, Do,  // 9–15
    Fa,                             // 16
    Fa, Fa, Mi,  Mi,  Re,           // 17–21
    Re, Re, Do,                     // 22–24
    Fa,                             // 25
    Fa, Fa, Mi,  Mi,  Mi,  Mi, Re,  // 26–32
    Re, Re, Do,                     // 33–35
    Do, Do, Sol, Sol,               // 36–39
    La, La, La,  La,  Sol,          // 40–44
    Fa, Fa, Mi,  Mi,  Re,  Re, Do,  // 45–51
};
static_assert(std::size(kNotes) == 52);

// Notes 16 and 25 are phrases of one note, hence the rests on neighbouring indices. SpeadStage
// goes with 0.3 throughout and Stage with 0.7.
constexpr DemoRest kRests[] = {
    {4, 0.3f, RestHandler::SpeadStage},  {9, 0.7f, RestHandler::Stage},       {16, 0.7f, RestHandler::Stage},
    {17, 0.3f, RestHandler::SpeadStage}, {22, 0.3f, RestHandler::SpeadStage}, {25, 0.7f, RestHandler::Stage},
    {26, 0.3f, RestHandler::SpeadStage}, {33, 0.3f, RestHandler::SpeadStage}, {36, 0.7f, RestHandler::Stage},
    {40, 0.3f, RestHandler::SpeadStage}, {45, 0.7f, RestHandler::Stage},
};

}  // namespace

constexpr SongTable kSheepSong{
    .screenClass = Screen::Sheep,
    .title = "Baa,Baa,Black Sheep",
    .backdrop = Backdrop::ScoreStrip,
    .pages = kPages,
    .score = kScore,
    .notes = kNotes,
    .demoStart = DemoStart::repeating(0.6f),
    .demoButtonPicture = "button/play.png",
    .demoRests = kRests,
    .demoEnd = 52,
    .finish = 51,
};
static_assert(songTableHolds(kSheepSong));

}  // namespace game
