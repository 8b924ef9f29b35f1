// The real game in a real SDL window (run under Xvfb by run_with_xvfb.sh):
// screens at rest present no frames, a touch draws again, and a
// demonstration's notes fall on their times with the loop asleep between
// them. Skipped when there is no display.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/backend/sdl/SdlBackend.h"
#include "engine/runtime/Application.h"
#include "tests/desktop/DesktopTestSupport.h"
#include "tests/game/SongBook.h"
#include "tests/support/SceneQueries.h"

namespace {

using game::Screen;
using songtest::kClick;

// Video stays up for the whole process, as in the game (see WindowTest).
class KeepVideoLoaded : public ::testing::Environment {
public:
    void SetUp() override {
        // SDL counts these calls, so a backend that shuts its own video down does not bring this
        // one to zero.
        if (std::getenv("DISPLAY")) SDL_InitSubSystem(SDL_INIT_VIDEO);
    }
};
// Registered while globals are initialised, before the tests run; googletest owns the object and
// deletes it.
const auto* const kKeepVideo = ::testing::AddGlobalTestEnvironment(new KeepVideoLoaded);

using testsupport::centreOf;
using testsupport::collectItems;

class WindowRestTest : public ::testing::Test {
protected:
    // Steps have to be listed in rising order of time: run() only looks at the next one, so an
    // earlier time placed later would run late.
    struct Step {
        double at;  // seconds after the loop started
        std::function<void()> act;
    };

    void SetUp() override {
        // The skip leaves SetUp with sdl_ still null, which TearDown checks for.
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display (run through run_with_xvfb.sh)";
        // Set before the backend is created, since SDL reads the driver's name when it starts
        // audio. No sound card is needed: the tests read the sound log instead.
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        std::string why;
        sdl_ = engine::SdlBackend::create(&why);
        ASSERT_TRUE(sdl_) << why;
        sdl_->setSoundLogging(true);
        engine::Director::create(*sdl_, MELKEY_ASSET_ROOT);
        app_.reset(melkey_app_init(nullptr, nullptr));
    }
    void TearDown() override {
        if (!sdl_) return;
        // The reverse of SetUp: the Director and its scenes go while the app still exists, the
        // pool then lets go of what is left, and the backend they all ran on goes last.
        engine::Director::destroy();
        app_.reset();
        engine::AutoreleasePool::current().drain();
        sdl_.reset();
    }

    // The game's own loop on the window; steps run from its hook, on time.
    void run(std::vector<Step> steps) {
        std::size_t next = 0;
        // NaN means not started: time counts from the first call of the hook, so a slow launch
        // does not use up the first step's delay.
        double start = std::nan("");
        engine::RunLoopHooks hooks;
        hooks.beforeWait = [&]() -> double {
            const double now = sdl_->now();
            if (std::isnan(start)) start = now;
            while (next < steps.size() && now >= start + steps[next].at) steps[next++].act();
            // The hook returns a time on the backend's clock, not a delay: started at 10.0 with
            // the next step at 2.5, it asks to be woken at 12.5. It never polls, so the loop can
            // really sleep between steps.
            if (next < steps.size()) return start + steps[next].at;
            engine::Director::instance().end();
            return std::numeric_limits<double>::infinity();
        };
        EXPECT_EQ(engine::runApplication(sdl_->refreshInterval(), hooks), 0);
        // Fails if the loop ended for another reason before the steps were through.
        EXPECT_EQ(next, steps.size());
    }
    void open(Screen s) { engine::Director::instance().replaceScene(game::screenInfo(s).createScene()); }
    void inject(engine::InputEvent::Kind kind, engine::Vec2 p) {
        engine::InputEvent e;
        e.kind = kind;
        e.position = p;
        EXPECT_TRUE(sdl_->injectInput(e));
    }

    std::unique_ptr<engine::SdlBackend> sdl_;
    std::unique_ptr<engine::Application> app_;
    desktoptest::LogCapture log_;
};

// Each screen a second and a half untouched: nothing presented; then a
// finger on a button draws at once.
TEST_F(WindowRestTest, ScreensAtRestPresentNothingAndATouchDrawsAgain) {
    const Screen screens[] = {Screen::Menu, Screen::Select, Screen::FreePlay, Screen::Another, Screen::Farm};
    struct Seen {
        std::uint64_t restStart = 0, restEnd = 0, touched = 0;
        bool found = false;
    };
    // Sized before the loop because the steps keep references to its elements; growing it later
    // would leave them dangling.
    std::vector<Seen> seen(std::size(screens));
    std::vector<Step> steps;
    // Screen k opens at 0.5 + 2.6 k seconds. It gets 0.5 s to draw itself, rests for 1.5 s, and is
    // then touched and given 0.3 s to respond.
    double t = 0.5;
    for (std::size_t k = 0; k < std::size(screens); ++k) {
        Seen& s = seen[k];
        const Screen screen = screens[k];
        steps.push_back({t, [this, screen] { open(screen); }});
        steps.push_back({t + 0.5, [this, &s] { s.restStart = sdl_->framesPresented(); }});
        steps.push_back({t + 2.0, [this, &s] {
                             // Read before the touch is injected, so the frame the touch causes is
                             // not counted as one presented at rest.
                             s.restEnd = sdl_->framesPresented();
                             std::vector<engine::MenuItem*> items;
                             collectItems(engine::Director::instance().getRunningScene(), items);
                             for (engine::MenuItem* item : items) {
                                 // Only an item with a selected picture will do, as pressing it
                                 // changes what is shown and so calls for a new frame.
                                 if (item->isVisible() && item->isEnabled() && item->getSelectedImage()) {
                                     inject(engine::InputEvent::Kind::TouchDown, centreOf(item));
                                     s.found = true;
                                     break;
                                 }
                             }
                         }});
        steps.push_back({t + 2.3, [this, &s] {
                             s.touched = sdl_->framesPresented();
                             // Let go away from every button.
                             inject(engine::InputEvent::Kind::TouchMove, {-50, -50});
                             // Released outside the 960 x 640 design, so that the button does not
                             // fire and open something else under the next steps.
                             inject(engine::InputEvent::Kind::TouchUp, {-50, -50});
                         }});
        t += 2.6;
    }
    run(steps);
    for (std::size_t k = 0; k < std::size(screens); ++k) {
        SCOPED_TRACE(game::screenInfo(screens[k]).className);
        // Without this, a window that never presented anything would pass the rest check with 0
        // equal to 0.
        EXPECT_GT(seen[k].restStart, 0u);
        EXPECT_EQ(seen[k].restEnd, seen[k].restStart) << "frames presented at rest";
        EXPECT_TRUE(seen[k].found);
        EXPECT_GT(seen[k].touched, seen[k].restEnd) << "the touch drew nothing";
    }
}

// The shortest demonstration: every note within a frame of its time after
// the hear press, with about one frame presented per note instead of one
// every refresh.
TEST_F(WindowRestTest, DemonstrationKeepsItsTimesWithTheLoopAsleep) {
    const auto& all = songtest::songs();
    const songtest::Song& song = *std::min_element(all.begin(), all.end(), [](const auto& a, const auto& b) {
        return songtest::demoRebuildAt(a) < songtest::demoRebuildAt(b);
    });
    const std::vector<game::PianoKey> notes = songtest::notesOf(song);
    const std::vector<double> onsets = songtest::demoOnsets(song);
    std::size_t mark = 0;
    std::uint64_t presentedAtPress = 0;
    // The steps hold references to the locals above, which is fine because run() returns only once
    // the loop has ended. The last step does nothing: it keeps the loop going until half a second
    // past the demonstration's end.
    run({
        {0.5, [&] { open(song.screen); }},
        {2.0,
         [&] {
             auto* lesson = dynamic_cast<const game::LessonLayer*>(game::runningScreen());
             // A failure here leaves only this step; the loop still runs on to its end.
             ASSERT_NE(lesson, nullptr);
             // Found by its place among the children of the keys' parent, so a change in the order
             // the lesson adds them breaks this lookup.
             engine::Node* hear = lesson->keys[0]->getParent()->getChildren().at(14);
             // Sounds logged before the press, such as those of opening the screen, are left out
             // by starting at this index.
             mark = sdl_->soundLog().size();
             presentedAtPress = sdl_->framesPresented();
             inject(engine::InputEvent::Kind::TouchDown, centreOf(hear));
             inject(engine::InputEvent::Kind::TouchUp, centreOf(hear));
         }},
        {2.0 + songtest::demoRebuildAt(song) + 0.5, [] {}},
    });
    const auto& log = sdl_->soundLog();
    double pressed = std::nan("");
    std::vector<const engine::SoundRecord*> heard;
    for (std::size_t k = mark; k < log.size(); ++k) {
        if (log[k].kind != engine::SoundRecord::Kind::Play) continue;
        if (log[k].file == kClick) {
            // The first click after the press is time zero for the onsets; later clicks are
            // skipped, as they are not notes.
            if (std::isnan(pressed)) pressed = log[k].time;
            continue;
        }
        heard.push_back(&log[k]);
    }
    ASSERT_FALSE(std::isnan(pressed)) << "the hear button did not click";
    // Has to stop the test on a mismatch, since the loop below indexes both lists by the same k.
    ASSERT_EQ(heard.size(), notes.size());
    const double frame = sdl_->refreshInterval();
    for (std::size_t k = 0; k < notes.size(); ++k) {
        EXPECT_EQ(heard[k]->file, songtest::facts(notes[k]).sound) << "note " << k;
        EXPECT_NEAR(heard[k]->time - pressed, onsets[k], frame) << "note " << k;
    }
    const auto presented = static_cast<double>(sdl_->framesPresented() - presentedAtPress);
    // Two frames a note and ten to spare: 14 notes allow 38 frames, where drawing at 60 Hz for
    // seven seconds would present 420.
    EXPECT_LE(presented, 2.0 * static_cast<double>(notes.size()) + 10);
}

}  // namespace
