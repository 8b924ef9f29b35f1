// The computer keyboard in the real game's window (run under Xvfb by
// run_with_xvfb.sh): keys go down and up in the X server itself (xdotool),
// through SDL into the free piano, as a chord, held long enough for the X
// server to repeat it, and then through a whole lesson to its end.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "engine/backend/sdl/SdlBackend.h"
#include "engine/run/HeadlessRunner.h"
#include "game/app/AppLifecycle.h"
#include "tests/desktop/DesktopTestSupport.h"
#include "tests/desktop/HeldKeys.h"
#include "tests/game/SongBook.h"

namespace songtest {
namespace {

// The computer key of each piano key, as the game's help says (xdotool's
// key names).
struct Letter {
    PianoKey key;
    const char* name;
};
const Letter kLetters[] = {
    {PianoKey::Do, "a"},         {PianoKey::Re, "s"},          {PianoKey::Mi, "d"},         {PianoKey::Fa, "f"},
    {PianoKey::Sol, "g"},        {PianoKey::La, "h"},          {PianoKey::Si, "j"},         {PianoKey::Do2, "k"},
    {PianoKey::BlackFirst, "w"}, {PianoKey::BlackSecond, "e"}, {PianoKey::BlackThird, "t"}, {PianoKey::BlackFouth, "y"},
    {PianoKey::BlackFifth, "u"},
};
// Gives an empty string for a piano key missing from the table, so the table has to cover each
// note of the song played below.
std::string letterOf(PianoKey key) {
    for (const Letter& l : kLetters) {
        if (l.key == key) return l.name;
    }
    return "";
}

// Blocks until the command has exited, and is true only for exit status 0. Called from the loop
// hook, it holds up the game's frames for as long as the command runs.
bool xdotool(const std::string& args) { return std::system((std::string(MELKEY_XDOTOOL) + " " + args).c_str()) == 0; }

// A small state machine driven by the run loop's hook. Each pass does at most one step and
// returns, so the game keeps drawing and taking events in between. Results are stored in locals on
// the way and checked only after the loop has ended.
TEST(ComputerKeysWindow, KeysFromTheXServerPlayChordsOnceEachAndALessonToItsEnd) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display (run through run_with_xvfb.sh)";
    const std::string dir = desktoptest::tempDir("ComputerKeysWindow");
    // SDL reads these when it opens audio, so they have to be set before the backend is created.
    // The disk driver writes the samples to a file, and no sound device is needed.
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", (dir + "/device.raw").c_str(), 1);
    std::string why;
    std::unique_ptr<engine::SdlBackend> sdl = engine::SdlBackend::create(&why);
    ASSERT_TRUE(sdl) << why;
    engine::Director& director = engine::Director::create(*sdl, MELKEY_ASSET_ROOT);
    director.setOpenGLView(engine::GLView::createWithName("Melkey"));
    std::unique_ptr<engine::Application> app(melkey_app_init(nullptr, nullptr));
    sdl->setSoundLogging(true);

    const Song& lamb = song(Screen::Lamb);
    const std::vector<PianoKey> notes = notesOf(lamb);
    enum class Step { Start, Chord, Release, Hold, Lesson, Playing, Finished };
    Step step = Step::Start;
    double giveUpAt = 0, waitUntil = 0;
    // `mark` is the sound log's length when a step began, and `next` is the index of the next note
    // to send.
    std::size_t mark = 0, next = 0;
    std::set<PianoKey> chordHeld, afterRelease;
    std::size_t chordSounds = 0, holdSounds = 0;
    bool commandsOk = true;
    bool finished = false;
    // Counts the sounds started since log index `from`. The click is left out because it is not a
    // note.
    auto keySounds = [&](std::size_t from) {
        std::size_t n = 0;
        const auto& log = sdl->soundLog();
        for (std::size_t i = from; i < log.size(); ++i) {
            if (log[i].kind == engine::SoundRecord::Kind::Play && log[i].file != kClick) ++n;
        }
        return n;
    };
    // True only once the screen is in place, with no transition running and no scene waiting to
    // replace it.
    auto settled = [&](Screen s) {
        const game::ScreenLayer* l = game::runningScreen();
        return l && l->screen() == s && !director.isTransitionRunning() && !director.hasPendingScene();
    };

    engine::RunLoopHooks hooks;
    hooks.beforeWait = [&]() -> double {
        const double now = sdl->now();
        // Zero means the first pass: it sets the 60 second limit and asks for the free piano,
        // once.
        if (giveUpAt == 0) {
            giveUpAt = now + 60;
            director.replaceScene(game::screenInfo(Screen::FreePlay).createScene());
        }
        // A step that never comes true ends the run here with `finished` still false, so the test
        // fails instead of hanging.
        if (now > giveUpAt) director.end();
        if (now < waitUntil) return now + 0.01;
        switch (step) {
            case Step::Start:
                if (!settled(Screen::FreePlay) || director.frameCount() < 3) break;
                {
                    // No window manager gives focus: keys go where the pointer is.
                    int wx = 0, wy = 0;
                    SDL_GetWindowPosition(sdl->window(), &wx, &wy);
                    commandsOk &= xdotool("mousemove " + std::to_string(wx + 480) + " " + std::to_string(wy + 100));
                }
                // Taken before the keys go down, so that none of the chord's sounds can fall
                // before the mark.
                mark = sdl->soundLog().size();
                commandsOk &= xdotool("keydown a keydown d keydown g");
                step = Step::Chord;
                break;
            case Step::Chord:
                if (keySounds(mark) < 3) break;
                // Three sounds are in; the extra 0.1 s gives an unwanted fourth time to show up
                // before Release counts them.
                waitUntil = now + 0.1;
                step = Step::Release;
                break;
            case Step::Release:
                // Both are read before the keyup command, while the three keys are still down.
                chordHeld = heldKeys(game::runningScreen());
                chordSounds = keySounds(mark);
                commandsOk &= xdotool("keyup a keyup d keyup g");
                waitUntil = now + 0.3;
                step = Step::Hold;
                break;
            case Step::Hold:
                afterRelease = heldKeys(game::runningScreen());
                mark = sdl->soundLog().size();
                // Long past the X server's auto-repeat delay.
                commandsOk &= xdotool("keydown s sleep 1 keyup s");
                // `now` was read before the command, which itself takes about 1 s, so roughly 0.4
                // s remain for the game to work through the queued key events.
                waitUntil = now + 1.4;
                step = Step::Lesson;
                break;
            case Step::Lesson:
                // Counted before the lesson replaces the free piano, so the lesson's own sounds
                // stay out of it.
                holdSounds = keySounds(mark);
                director.replaceScene(game::screenInfo(Screen::Lamb).createScene());
                step = Step::Playing;
                break;
            case Step::Playing: {
                // The last note ends the lesson: the song-finished screen comes.
                if (next == notes.size()) {
                    // Tested ahead of the Lamb check below: once the lesson has given way to the
                    // next screen, that check would break out on each pass and Finished would
                    // never be reached.
                    step = Step::Finished;
                    break;
                }
                if (!settled(Screen::Lamb)) break;
                auto* lesson = dynamic_cast<game::LessonLayer*>(const_cast<game::ScreenLayer*>(game::runningScreen()));
                // One key at a time, each once the lesson has taken the one before.
                if (!lesson || lesson->guidedIndex != static_cast<int>(next)) break;
                // With `next` at 2, the third note goes out only when `guidedIndex` is 2 as well.
                // Sending it sooner could press a key the lesson is not waiting for yet.
                commandsOk &= xdotool("key " + letterOf(notes[next]));
                ++next;
                break;
            }
            case Step::Finished:
                if (settled(Screen::Another)) {
                    finished = true;
                    director.end();
                }
                break;
        }
        return now + 0.01;
    };
    EXPECT_EQ(engine::runApplication(1.0 / 60.0, hooks), 0);
    EXPECT_TRUE(commandsOk);
    EXPECT_EQ(chordSounds, 3u) << "three keys down together sound three notes";
    EXPECT_EQ(chordHeld, (std::set<PianoKey>{PianoKey::Do, PianoKey::Mi, PianoKey::Sol}));
    EXPECT_TRUE(afterRelease.empty());
    EXPECT_EQ(holdSounds, 1u) << "a held key sounds once, however long the X server repeats it";
    EXPECT_EQ(next, notes.size()) << "the lesson took every note";
    EXPECT_TRUE(finished) << "the song-finished screen came";
    // The director goes first, then the application, then whatever the autorelease pool still
    // holds. The backend is a local and outlives all three.
    engine::Director::destroy();
    app.reset();
    engine::AutoreleasePool::current().drain();
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace songtest
