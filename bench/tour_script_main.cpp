// Writes a script (docs/script-format.md) that visits every screen and plays
// every demonstration to its end: the memory tour. Positions are read from
// the real screens and each demonstration's length from a headless run, so
// the script follows the game when its layout or songs change.
//   melkey_bench_tour_script > tour.script
#include <cstdio>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "engine/scene/Sprite.h"
#include "tests/support/SceneQueries.h"

namespace {

using game::Screen;

using testsupport::collectItems;

// Matches on the file name of an item's normal image, in the order collectItems gives, and skips
// hidden items and items with no such image. The result may be empty, so callers that need one
// item use at(0), which throws instead of reading past the end. The pointers belong to the scene
// running now, so take positions from them before opening another screen.
std::vector<engine::MenuItem*> itemsShowing(engine::Director& director, const std::string& picture) {
    std::vector<engine::MenuItem*> all, found;
    collectItems(director.getRunningScene(), all);
    for (engine::MenuItem* item : all) {
        if (item->isVisible() && item->getNormalImage() && item->getNormalImage()->getFile() == picture) {
            found.push_back(item);
        }
    }
    return found;
}

// Script taps are whole numbers and the cast drops the fraction: a point at 120.9, 64.2 becomes
// "tap 120 64".
std::string tapAt(engine::Vec2 p) {
    return "tap " + std::to_string(static_cast<int>(p.x)) + " " + std::to_string(static_cast<int>(p.y));
}

// Seconds from the hear press to the rebuilt screen, on virtual time.
double demonstrationLength(bench::HeadlessGame& game, Screen s) {
    game.open(s);
    // The end shows as a different lesson object: frames run until runningLesson() no longer
    // returns this pointer. A demonstration that never rebuilds the screen stops the loop after
    // 600 virtual seconds, and about that length is returned.
    game::LessonLayer* before = bench::runningLesson();
    double pressed = game.runner().now();
    game.runner().tap(bench::centreOf(bench::lessonButton(before, bench::LessonButton::Hear)));
    while (bench::runningLesson() == before && game.runner().now() - pressed < 600) game.runner().frame();
    return game.runner().now() - pressed;
}

}  // namespace

int main() {
    bench::HeadlessGame game;
    engine::Director& director = game.director();
    // The 1.5 s cross-fade and a frame.
    constexpr double kFade = 1.6;
    // Two things advance side by side below: `game` is opened at each screen only to read
    // positions and lengths, while `lines` holds what the replay will do. A game.open() here adds
    // nothing to the script, which has to reach the same screen by its own taps.
    std::vector<std::string> lines;
    auto add = [&](const std::string& line) { lines.push_back(line); };
    auto wait = [&](double seconds) { add("wait " + std::to_string(seconds)); };

    add("# Every screen and every demonstration (written by melkey_bench_tour_script).");
    wait(0.5);
    game.open(Screen::Menu);
    const engine::Vec2 menuFree = bench::centreOf(itemsShowing(director, "button/freeMenu_btN.png").at(0));
    const engine::Vec2 menuSongs = bench::centreOf(itemsShowing(director, "button/songMenu_btN.png").at(0));
    add("# the free piano, a few keys, back to the menu");
    add(tapAt(menuFree));
    wait(kFade);
    game.open(Screen::FreePlay);
    for (engine::MenuItem* key : itemsShowing(director, "note/key_white.png")) {
        add(tapAt(bench::pointOn(key)));
        wait(0.15);
    }
    add("press back");
    wait(kFade);
    add("# the song list");
    add(tapAt(menuSongs));
    wait(kFade);

    game.open(Screen::Select);
    std::vector<engine::Vec2> entries;
    for (engine::MenuItem* item : itemsShowing(director, "button/word.png")) entries.push_back(bench::centreOf(item));
    // The song list's order (CSelectLayer).
    const Screen order[] = {Screen::Bells,    Screen::Farm,   Screen::Lamb, Screen::Star, Screen::Sheep,
                            Screen::Alphabet, Screen::Spider, Screen::You,  Screen::Man,  Screen::Down};
    // Entry k of the list on screen is taken to lead to order[k], so the table must follow the
    // order itemsShowing returns. The loop stops at the shorter of the two.
    for (std::size_t k = 0; k < entries.size() && k < std::size(order); ++k) {
        const Screen s = order[k];
        game.open(s);
        game::LessonLayer* lesson = bench::runningLesson();
        const engine::Vec2 hear = bench::centreOf(bench::lessonButton(lesson, bench::LessonButton::Hear));
        const engine::Vec2 songs = bench::centreOf(bench::lessonButton(lesson, bench::LessonButton::Songs));
        std::vector<engine::Vec2> keyPoints;
        for (engine::MenuItem* key : lesson->keys) keyPoints.push_back(bench::pointOn(key));
        std::vector<game::PianoKey> notes(lesson->song().notes.begin(), lesson->song().notes.end());
        const double length = demonstrationLength(game, s);

        add(std::string("# ") + lesson->song().title + ": the demonstration to its end (" + std::to_string(length) +
            " s)");
        add(tapAt(entries[k]));
        wait(kFade);
        add(tapAt(hear));
        // The extra 0.3 s lets the screen be rebuilt before the next tap: a 40 s demonstration is
        // given 40.3 s.
        wait(length + 0.3);
        if (k + 1 == entries.size()) {
            add("# the same song played by hand to its end: the well-done screen");
            for (game::PianoKey note : notes) {
                // A note's PianoKey value is the index into keyPoints, which therefore keeps the
                // order of lesson->keys.
                add(tapAt(keyPoints[static_cast<std::size_t>(note)]));
                wait(0.1);
            }
            wait(1.2);
            add("# its songs button");
            // Opened here only to find the button; the replay gets to this screen by playing the
            // song's last note.
            game.open(Screen::Another);
            add(tapAt(bench::centreOf(itemsShowing(director, "button/songMenu_btN.png").at(0))));
        } else {
            // Back to the song list, where the next entry's tap has to land.
            add(tapAt(songs));
        }
        wait(kFade);
    }
    add("press back");
    wait(kFade);
    // Printed only once everything has been measured, so a run that throws earlier writes no
    // partial script.
    for (const std::string& line : lines) std::printf("%s\n", line.c_str());
    return 0;
}
