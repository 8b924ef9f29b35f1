// The data that makes a lesson screen one song. The ten songs are ten rows
// of this table; the lesson code has no song of its own.
#pragma once

#include <cstddef>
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

// How the hear button starts the demonstration. Made by one of the two
// makers, so that each kind names only what it uses.
struct DemoStart {
    enum class Kind {
        Repeating,  // the step timer with `period`
        OneShot,    // `handler` after `delay`
    };
    Kind kind;
    float period;
    RestHandler handler;
    float delay;

    // The step timer of autoPlay, first step one period after the press.
    static constexpr DemoStart repeating(float period) { return {Kind::Repeating, period, RestHandler::Stage, 0}; }
    // A one-shot timer of `handler` after `delay` seconds.
    static constexpr DemoStart oneShot(RestHandler handler, float delay) { return {Kind::OneShot, 0, handler, delay}; }
};

// The value of the note switches below that no note matches.
inline constexpr int kNever = -1;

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
    // The first note of a segment whose page the demonstration shows one note
    // early, together with the last note of the page before.
    int demoEarlySegmentStart = kNever;
    // At this note's page turn the demonstration leaves the last ball of the
    // page it leaves lit (that page is not shown again).
    int demoTurnKeepsBallAt = kNever;
    // A black key the start of a demonstration unlights as well as the white
    // keys (the one a song plays as a note).
    bool demoStartUnlightsBlackFifth = false;
    // A label naming the A sharp key, for the song that plays it.
    bool sharpLabel = false;
};

namespace songcheck {

// Not constexpr on purpose: a song table that breaks a rule reaches this
// call while the compiler evaluates songTableHolds, and the compile stops
// with the rule's words in the error.
inline bool broken(const char* rule) { return rule == nullptr; }
constexpr bool rule(bool holds, const char* words) { return holds || broken(words); }

constexpr bool startsSegmentAfterFirst(const SongTable& s, int note) {
    for (std::size_t k = 1; k < s.score.size(); ++k) {
        if (s.score[k].firstNote == note) return true;
    }
    return false;
}

}  // namespace songcheck

// The rules every song table keeps, checked by a static_assert in each song
// file: a table that breaks one does not compile.
constexpr bool songTableHolds(const SongTable& s) {
    using songcheck::rule;
    const int n = static_cast<int>(s.notes.size());
    const int pageCount = static_cast<int>(s.pages.size());
    rule(n > 0, "a song has notes");
    rule(pageCount > 0, "a song has pages");
    for (const PageRow& page : s.pages) {
        rule(page.placedByPage >= 0 && page.placedByPage < pageCount, "a page is placed by a page that exists");
        rule(page.firstBall >= 0 && page.firstBall <= page.lastBall, "a page holds balls firstBall to lastBall");
    }
    rule(!s.score.empty(), "a song has a score");
    rule(s.score.front().page == 0, "the first segment is on page 1");
    int next = 0;
    for (const ScoreSegment& segment : s.score) {
        rule(segment.firstNote == next, "segments follow each other without gaps, from note 0");
        rule(segment.lastNote >= segment.firstNote, "a segment holds at least one note");
        rule(segment.page >= 0 && segment.page < pageCount, "a segment is on a page that exists");
        if (segment.page < 0 || segment.page >= pageCount) return false;
        const PageRow& page = s.pages[static_cast<std::size_t>(segment.page)];
        rule(segment.firstNote - segment.ballOffset >= page.firstBall &&
                 segment.lastNote - segment.ballOffset <= page.lastBall,
             "every ball a segment names is on its page");
        next = segment.lastNote + 1;
    }
    rule(next == n, "the segments cover every note");
    rule(s.finish == n - 1, "`finish` is the last note");
    rule(s.demoEnd == n || s.demoEnd == n + 1, "`demoEnd` is N or N + 1");
    int previous = 0;
    for (const DemoRest& rest : s.demoRests) {
        rule(rest.index >= 1 && rest.index <= s.demoEnd, "a rest lies between 1 and `demoEnd`");
        rule(rest.index > previous, "rests are in order, each once");
        rule(rest.pause >= 0, "a rest pauses for no less than nothing");
        previous = rest.index;
    }
    if (s.demoStart.kind == DemoStart::Kind::Repeating) {
        rule(s.demoStart.period > 0, "the step timer has a period");
    } else {
        rule(s.demoStart.delay >= 0, "the one-shot start has a delay of no less than nothing");
    }
    rule(s.stagePeriod > 0 && s.speadStagePeriod > 0, "the rest handlers restart with a period");
    rule(s.demoEarlySegmentStart == kNever || songcheck::startsSegmentAfterFirst(s, s.demoEarlySegmentStart),
         "`demoEarlySegmentStart` is the first note of a segment after the first, or kNever");
    rule(s.demoTurnKeepsBallAt == kNever || songcheck::startsSegmentAfterFirst(s, s.demoTurnKeepsBallAt),
         "`demoTurnKeepsBallAt` is the first note of a segment after the first, or kNever");
    rule(s.title != nullptr && s.demoButtonPicture != nullptr, "a song has a title and a hear-button picture");
    return true;
}

}  // namespace game
