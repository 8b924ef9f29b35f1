// The real run loop on the headless backend's virtual clock: a screen at rest
// presents no frames and the loop sleeps until input or a timer is due; a
// change draws again; a demonstration's notes fall on their times with the
// loop asleep between them.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/runtime/Application.h"
#include "tests/game/SongBook.h"
#include "tests/support/SceneQueries.h"

namespace songtest {
namespace {

constexpr double kNever = std::numeric_limits<double>::infinity();

// Counts how often the loop goes to sleep (each wait is one wake after it).
class WatchedBackend : public engine::HeadlessBackend {
public:
    bool nextEvent(engine::InputEvent& out, double timeoutSeconds) override {
        ++waits;
        return HeadlessBackend::nextEvent(out, timeoutSeconds);
    }
    int waits = 0;
};

using testsupport::centreOf;
using testsupport::collectItems;

class LoopTest : public ::testing::Test {
protected:
    struct Step {
        double at;  // backend seconds
        std::function<void()> act;
    };

    LoopTest() {
        engine::Director::create(backend_, MELKEY_ASSET_ROOT);
        app_.reset(melkey_app_init(nullptr, nullptr));
    }
    ~LoopTest() override {
        engine::Director::destroy();
        app_.reset();
        engine::AutoreleasePool::current().drain();
    }

    // Runs the game's own loop; each step runs once its time has come, from
    // the loop's hook (as a script would); the game ends after the last.
    void run(std::vector<Step> steps) {
        std::size_t next = 0;
        engine::RunLoopHooks hooks;
        hooks.beforeWait = [&]() -> double {
            while (next < steps.size() && backend_.now() >= steps[next].at) steps[next++].act();
            if (next < steps.size()) return steps[next].at;
            engine::Director::instance().end();
            return kNever;
        };
        EXPECT_EQ(engine::runApplication(kFrame, hooks), 0);
        EXPECT_EQ(next, steps.size()) << "the loop stopped before the last step";
    }

    void open(Screen s) { engine::Director::instance().replaceScene(game::screenInfo(s).createScene()); }
    void touch(engine::InputEvent::Kind kind, engine::Vec2 p) {
        engine::InputEvent e;
        e.kind = kind;
        e.position = p;
        backend_.queueEvent(e);
    }
    void tap(engine::Vec2 p) {
        touch(engine::InputEvent::Kind::TouchDown, p);
        touch(engine::InputEvent::Kind::TouchUp, p);
    }

    WatchedBackend backend_;
    std::unique_ptr<engine::Application> app_;
};

// ---- screens at rest -------------------------------------------------------

class ScreenAtRestTest : public LoopTest, public ::testing::WithParamInterface<Screen> {};

// Thirty seconds untouched on a screen: nothing presented, and the loop asleep
// instead of polling. Then a finger on a button shows its pressed picture at
// once (one frame), a change of a node's colour draws once more, and the
// screen is at rest again.
TEST_P(ScreenAtRestTest, PresentsNothingUntilSomethingChanges) {
    struct Mark {
        std::uint64_t presented = 0;
        int waits = 0;
    };
    auto mark = [&] { return Mark{backend_.framesPresented(), backend_.waits}; };
    Mark restStart, restEnd, touched, coloured, restAgain;
    engine::MenuItem* button = nullptr;
    bool selectedAfterTouch = false;
    run({
        {0.5, [&] { open(GetParam()); }},
        // Long enough for the screen's opening to be over.
        {5.0, [&] { restStart = mark(); }},
        {35.0,
         [&] {
             restEnd = mark();
             std::vector<engine::MenuItem*> items;
             collectItems(engine::Director::instance().getRunningScene(), items);
             for (engine::MenuItem* item : items) {
                 if (item->isVisible() && item->isEnabled() && item->getSelectedImage()) {
                     button = item;
                     break;
                 }
             }
             if (button) touch(engine::InputEvent::Kind::TouchDown, centreOf(button));
         }},
        {35.5,
         [&] {
             touched = mark();
             selectedAfterTouch = button && button->isSelected();
             const game::ScreenLayer* layer = game::runningScreen();
             ASSERT_NE(layer, nullptr);
             ASSERT_FALSE(layer->getChildren().empty());
             engine::Node* first = layer->getChildren().front();
             const engine::Color3B c = first->getColor();
             first->setColor({static_cast<std::uint8_t>(c.r ^ 1), c.g, c.b});
         }},
        {36.0, [&] { coloured = mark(); }},
        {46.0, [&] { restAgain = mark(); }},
    });
    EXPECT_GT(restStart.presented, 0u) << "the screen was never shown";
    EXPECT_EQ(restEnd.presented, restStart.presented) << "frames presented at rest";
    // One sleep through the thirty seconds, woken by the step that ends it.
    EXPECT_EQ(restEnd.waits - restStart.waits, 1) << "the loop did not sleep";
    ASSERT_NE(button, nullptr) << "no button with a pressed picture";
    EXPECT_TRUE(selectedAfterTouch) << "the button does not show its pressed picture";
    EXPECT_EQ(touched.presented, restEnd.presented + 1) << "a touch draws one frame";
    EXPECT_EQ(coloured.presented, touched.presented + 1) << "a colour change draws one frame";
    EXPECT_EQ(restAgain.presented, coloured.presented) << "frames presented at rest after the change";
}

const Screen kScreens[] = {Screen::Menu, Screen::Select, Screen::FreePlay, Screen::Another, Screen::Lamb,
                           Screen::Star, Screen::Sheep,  Screen::Alphabet, Screen::Spider,  Screen::You,
                           Screen::Man,  Screen::Bells,  Screen::Down,     Screen::Farm};
std::string screenName(const ::testing::TestParamInfo<Screen>& p) { return game::screenInfo(p.param).className; }
INSTANTIATE_TEST_SUITE_P(EveryScreen, ScreenAtRestTest, ::testing::ValuesIn(kScreens), screenName);

// The loop starts again after the background: the window's picture may be
// gone, so one frame is drawn though nothing changed; a stopped game draws
// nothing and sleeps.
TEST_F(LoopTest, DrawsOnceWhenBackInTheForeground) {
    std::uint64_t before = 0, inBackground = 0, back = 0;
    int waitsBefore = 0, waitsInBackground = 0;
    run({
        {2.0,
         [&] {
             before = backend_.framesPresented();
             waitsBefore = backend_.waits;
             touch(engine::InputEvent::Kind::EnterBackground, {});
         }},
        {12.0,
         [&] {
             inBackground = backend_.framesPresented();
             waitsInBackground = backend_.waits;
             touch(engine::InputEvent::Kind::EnterForeground, {});
         }},
        {13.0, [&] { back = backend_.framesPresented(); }},
    });
    EXPECT_EQ(inBackground, before);
    EXPECT_EQ(waitsInBackground - waitsBefore, 2) << "the stopped loop did not sleep";
    EXPECT_EQ(back, inBackground + 1);
}

// ---- the demonstration with the loop asleep -----------------------------------

class DemoInTheLoopTest : public LoopTest, public ::testing::WithParamInterface<int> {
protected:
    const Song& s() const { return songs()[static_cast<std::size_t>(GetParam())]; }
};

// The notes sound on their times (timers are not held to a frame grid, so
// well within a millisecond on the virtual clock), and between two notes the
// loop sleeps: it wakes for the step's timer and the frame its lights draw,
// not sixty times a second.
TEST_P(DemoInTheLoopTest, NotesFallOnTheirTimesWithTheLoopAsleep) {
    const std::vector<PianoKey> notes = notesOf(s());
    const std::vector<double> onsets = demoOnsets(s());
    double pressed = 0;
    std::size_t mark = 0;
    int waitsAtPress = 0;
    std::uint64_t presentedAtPress = 0;
    const double until = 3.0 + demoRebuildAt(s()) + 1.0;
    run({
        {0.5, [&] { open(s().screen); }},
        {3.0,
         [&] {
             auto* lesson = dynamic_cast<const game::LessonLayer*>(game::runningScreen());
             ASSERT_NE(lesson, nullptr);
             // The key menu holds the thirteen keys, then songs, hear and free play.
             engine::Node* hear = lesson->keys[0]->getParent()->getChildren().at(14);
             pressed = backend_.now();
             mark = backend_.soundLog().size();
             waitsAtPress = backend_.waits;
             presentedAtPress = backend_.framesPresented();
             tap(centreOf(hear));
         }},
        {until, [] {}},
    });
    const auto& log = backend_.soundLog();
    std::vector<const engine::SoundRecord*> heard;
    for (std::size_t k = mark; k < log.size(); ++k) {
        if (log[k].kind == engine::SoundRecord::Kind::Play && log[k].file != kClick) heard.push_back(&log[k]);
    }
    ASSERT_EQ(heard.size(), notes.size());
    for (std::size_t k = 0; k < notes.size(); ++k) {
        EXPECT_EQ(heard[k]->file, facts(notes[k]).sound) << "note " << k;
        EXPECT_NEAR(heard[k]->time - pressed, onsets[k], 1e-3) << "note " << k;
    }
    const double length = until - pressed;
    const int waits = backend_.waits - waitsAtPress;
    const auto presented = static_cast<double>(backend_.framesPresented() - presentedAtPress);
    // A note's step lights its ball and key, drawn in one frame at the
    // step's own wake; rests, the hear button and the rebuild add a few.
    const auto n = static_cast<double>(notes.size());
    EXPECT_LE(waits, 2 * static_cast<int>(notes.size()) + 10);
    EXPECT_LE(presented, n + 5);
    EXPECT_LT(presented, length / kFrame / 10) << "drawing as if every frame were due";
}

INSTANTIATE_TEST_SUITE_P(EverySong, DemoInTheLoopTest, ::testing::Range(0, 10), songName);

}  // namespace
}  // namespace songtest
