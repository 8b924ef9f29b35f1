/*
 * Describes a two-page lesson of 46 notes as constant data for the shared lesson. It differs from
 * the other songs in using a black key and in starting its demonstration with a one-shot rest
 * handler instead of a repeating beat.
 */
#include "game/songs/SongTables.h"

namespace game {
namespace {

using enum PianoKey;

constexpr PageRow kPages[] = {
    {"Piano_Spider_1/Piano_Lamb_1.ExportJson", 0, 0, 21},
    {"Piano_Spider_2/Piano_Lamb_1.ExportJson", 1, 22, 45},
};

constexpr ScoreSegment kScore[] = {
    {0, 21, 0, 0},
    {22, 45, 1, 0},
};

// BlackFifth falls at notes 14, 17 and 19. The two flags at the end of the table belong to it and
// should change only together with these notes.
constexpr PianoKey kNotes[] = {
    Fa,         Fa,         Fa,         Sol, La,                // 0–4
    La,         La,         Sol,        Fa,  Sol, La,  Fa,      // 5–11
    La,                                                         // 12
    La,         BlackFifth, Do2,                                // 13–15
    Do2,                                                        // 16
    BlackFifth, La,         BlackFifth, Do2, La,                // 17–21
    Fa,                                                         // 22
    Fa,         Sol,        La,                                 // 23–25
    La,                                                         // 26
    Sol,        Fa,         Sol,        La,  Fa,                // 27–31
    Do,         Do,         Fa,         Fa,  Fa,  Sol, La, La,  // 32–39
    La,         Sol,        Fa,         Sol, La,  Fa,           // 40–45
};
static_assert(std::size(kNotes) == 46);

// Notes 12, 16, 22 and 26 each form a phrase alone, so a second rest follows directly on the next
// index.
constexpr DemoRest kRests[] = {
    {5, 0.4f, RestHandler::SpeadStage},  {12, 0.6f, RestHandler::Stage},      {13, 0.4f, RestHandler::SpeadStage},
    {16, 0.4f, RestHandler::SpeadStage}, {17, 0.4f, RestHandler::SpeadStage}, {22, 0.6f, RestHandler::Stage},
    {23, 0.4f, RestHandler::SpeadStage}, {26, 0.4f, RestHandler::SpeadStage}, {27, 0.4f, RestHandler::SpeadStage},
    {32, 0.4f, RestHandler::SpeadStage}, {40, 0.4f, RestHandler::SpeadStage},
};

}  // namespace

// The first rest in kRests is at note 5, so the opening phrase 0–4 gets its SpeadStage handler
// from demoStart, after 0.01.
constexpr SongTable kSpiderSong{
    .screenClass = Screen::Spider,
    .title = "The Itsy-Bitsy Spider",
    .backdrop = Backdrop::ScoreStrip,
    .pages = kPages,
    .score = kScore,
    .notes = kNotes,
    .demoStart = DemoStart::oneShot(RestHandler::SpeadStage, 0.01f),
    .demoButtonPicture = "button/play.png",
    .demoRests = kRests,
    .demoEnd = 46,
    .finish = 45,
    // The one song that plays a black key: it is labelled, and the demonstration
    // starts with it unlit like the white keys.
    .demoStartUnlightsBlackFifth = true,
    .sharpLabel = true,
};
static_assert(songTableHolds(kSpiderSong));

}  // namespace game
