// The data that makes a lesson screen one song. The ten songs are ten rows
// of this table; the lesson code has no song of its own.
#pragma once

#include <span>

#include "game/app/Screen.h"
#include "game/keyboard/PianoKey.h"

namespace game {

enum class Backdrop {
    Plain,
    ScoreStrip,  // a strip behind the score; the keyboard drawn one level lower
};

struct PageRow {
    const char* layoutFile;
    int placedByPage;  // 0-based page whose height places this one (usually itself)
    int firstBall;     // ball widgets "Image_<firstBall>" … "Image_<lastBall>"
    int lastBall;
};

// Notes firstNote…lastNote are shown on `page` by the ball numbered
// (note − ballOffset). A page turn happens at the first note of every
// segment after the first.
struct ScoreSegment {
    int firstNote;
    int lastNote;
    int page;  // 0-based
    int ballOffset;
};

// The two timer handlers that restart the demonstration's steps.
enum class RestHandler { Stage, SpeadStage };

struct DemoRest {
    int index;  // the value of demoIndex after which the demonstration pauses
    float pause;
    RestHandler handler;
};

struct DemoStart {
    enum class Kind {
        Repeating,  // the step timer with `period`
        OneShot,    // `handler` after `delay`
    };
    Kind kind;
    float period;
    RestHandler handler;
    float delay;
};

struct SongTable {
    Screen screenClass;
    const char* title;
    Backdrop backdrop;
    std::span<const PageRow> pages;
    std::span<const ScoreSegment> score;
    std::span<const PianoKey> notes;
    DemoStart demoStart;
    const char* demoButtonPicture;
    std::span<const DemoRest> demoRests;
    int demoEnd;  // demoIndex at which the demonstration rebuilds the screen
    int finish;   // guidedIndex whose key ends the song (the last note)

    // The step periods the two rest handlers restart with.
    float stagePeriod = 0.6f;
    float speadStagePeriod = 0.3f;
    // The demonstration shows a segment's page one note early, together with
    // the last note of the page before (0: never).
    int demoEarlyPageTurnAt = 0;
    // At this note's page turn the demonstration leaves the last ball of the
    // page it leaves lit (that page is not shown again) (0: never).
    int demoTurnKeepsBallAt = 0;
    // A black key the start of a demonstration unlights as well as the white
    // keys (the one a song plays as a note).
    bool demoStartUnlightsBlackFifth = false;
    // A label naming the A sharp key, for the song that plays it.
    bool sharpLabel = false;
};

}  // namespace game
