/*
 * Checks how the game starts, how taps and the back key lead from screen to screen, and what goes
 * on during a cross-fade or in the background. The tests drive the game through the fixture's
 * runner with simulated taps, keys and time, then read the current screen, the fade and the sound
 * log. Where only later sounds matter, a mark is taken first and only what was played after it is
 * compared. Navigations with a common pattern are rows of one table, while cases with their own
 * timing have their own tests. The start-up hook is tested without the fixture.
 */
#include <gtest/gtest.h>

#include <functional>

#include "engine/scene/Menu.h"
#include "game/screens/CFreePlay.h"
#include "game/screens/CMenuLayer.h"
#include "tests/game/GameTestSupport.h"

namespace {

using game::Screen;
using gametest::GameTest;

constexpr const char* kClick = "sounds/btnReady.mp3";

class StartAndNavigationTest : public GameTest {};

// No screen is opened first, so this sees the state that the fixture's own start leaves behind.
TEST_F(StartAndNavigationTest, StartsOnTheMainMenuWithoutATransition) {
    EXPECT_TRUE(on(Screen::Menu));
    EXPECT_EQ(fade(), nullptr);
    EXPECT_EQ(backend().windowTitle(), "My Game");
    EXPECT_EQ(director().getVisibleSize(), (engine::Size{960, 640}));
    ASSERT_NE(director().getOpenGLView(), nullptr);
    EXPECT_EQ(director().getOpenGLView()->getResolutionPolicy(), engine::ResolutionPolicy::ExactFit);
    EXPECT_TRUE(backend().soundLog().empty());
}

// The capture has to exist before the hook runs, or its line would be missed. The unique_ptr takes
// over the application that the hook returns.
TEST(InitHookTest, WritesOneDebugLineUnderMainAndCreatesTheApplication) {
    enginetest::LogCapture capture;
    std::unique_ptr<engine::Application> app(melkey_app_init(nullptr, nullptr));
    ASSERT_NE(app, nullptr);
    EXPECT_EQ(engine::Application::getInstance(), app.get());
    ASSERT_EQ(capture.lines().size(), 1u);
    EXPECT_EQ(capture.lines()[0].priority, engine::LogPriority::Debug);
    EXPECT_EQ(capture.lines()[0].tag, "main");
    EXPECT_EQ(capture.lines()[0].text, "melkey_app_init");
}

// One row per navigation this test owns: where it starts, what the player
// does, and what must follow.
struct Row {
    // Used only as the trace text, so that a failure names its row.
    const char* name;
    Screen from;
    // Takes the fixture as an argument because the triggers are built by free functions, which
    // have no test object of their own.
    std::function<void(GameTest&)> trigger;
    Screen to;
    // True if the trigger plays the click and nothing else, false if it must play no sound at all.
    bool click;
    // Length of the cross-fade in seconds.
    float fade;
};

void backKey(GameTest& t) { t.runner().pressKey(engine::kBackKey); }

std::function<void(GameTest&)> tapAt(engine::Vec2 p) {
    // The point is captured by value, since the returned function is called long after p is gone.
    return [p](GameTest& t) { t.runner().tap(p); };
}

class NavigationRows : public GameTest {};

TEST_F(NavigationRows, EachTriggerGoesWhereTheTableSays) {
    // Positions at 960 x 640: the big menu buttons meet at x = 480, y = 190;
    // the free piano's song-list button is at (480, 50); the song-finished
    // screen's buttons at (280, 96) and (680, 96); the home button at
    // (70, 534).
    const std::vector<Row> rows = {
        {"menu songs", Screen::Menu, tapAt({400, 190}), Screen::Select, true, 1.5f},
        {"menu free piano", Screen::Menu, tapAt({560, 190}), Screen::FreePlay, true, 1.5f},
        {"song list home", Screen::Select, tapAt({70, 534}), Screen::Menu, true, 1.5f},
        {"song list back", Screen::Select, backKey, Screen::Menu, false, 1.5f},
        {"free piano song list", Screen::FreePlay, tapAt({480, 50}), Screen::Select, true, 1.5f},
        {"free piano back", Screen::FreePlay, backKey, Screen::Menu, false, 1.5f},
        {"finished another song", Screen::Another, tapAt({280, 96}), Screen::Select, true, 1.5f},
        {"finished free piano", Screen::Another, tapAt({680, 96}), Screen::FreePlay, true, 1.5f},
        // The lesson's buttons are 90 wide: songs at (2w, 40), free play at
        // (7w + 30, 40).
        {"lesson songs", Screen::Lamb, tapAt({180, 40}), Screen::Select, true, 1.5f},
        {"lesson free play", Screen::Farm, tapAt({660, 40}), Screen::FreePlay, true, 1.5f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        open(row.from);
        // Stops here if the starting screen is wrong; otherwise the trigger would act on another
        // screen and the later failures would mislead.
        ASSERT_TRUE(on(row.from));
        std::size_t mark = soundMark();
        row.trigger(*this);
        EXPECT_EQ(playedSince(mark), row.click ? std::vector<std::string>{kClick} : std::vector<std::string>{});
        ASSERT_NE(fade(), nullptr);
        EXPECT_FLOAT_EQ(fade()->duration(), row.fade);
        // Looks 0.05 s to either side of the end: for 1.5 s the fade must still be there at 1.45 s
        // and the new screen must be in place at 1.55 s.
        runner().advance(row.fade - 0.05);
        EXPECT_NE(fade(), nullptr) << "the fade ended early";
        runner().advance(0.1);
        EXPECT_TRUE(on(row.to));
    }
}

TEST_F(StartAndNavigationTest, BackKeyOnTheMainMenuEndsTheGame) {
    runner().keyDown(engine::kBackKey);
    // A whole frame passes with the key held, so an exit on the press would already show here.
    runner().frame();
    EXPECT_FALSE(director().hasEnded());
    runner().keyUp(engine::kBackKey);
    runner().frame();
    EXPECT_TRUE(director().hasEnded());
}

TEST_F(StartAndNavigationTest, BackKeyActsOnReleaseOnlyAndOnlyWhereListened) {
    const struct {
        Screen screen;
        bool leaves;
    } cases[] = {
        {Screen::Select, true}, {Screen::FreePlay, true}, {Screen::Another, false},
        {Screen::Lamb, false},  {Screen::Farm, false},
    };
    for (const auto& c : cases) {
        open(c.screen);
        const game::ScreenLayer* before = screen();
        runner().keyDown(engine::kBackKey);
        runner().frame();
        EXPECT_EQ(screen(), before) << "a press must do nothing";
        // This key is pressed while the back key is still down, so it must not count as the
        // release either.
        runner().pressKey(42);
        runner().frame();
        EXPECT_EQ(screen(), before) << "other keys do nothing";
        runner().keyUp(engine::kBackKey);
        // No frame runs between the release and this check: where the key is listened to, the fade
        // starts at once.
        EXPECT_EQ(fade() != nullptr, c.leaves) << static_cast<int>(c.screen);
        settle();
        EXPECT_EQ(on(Screen::Menu), c.leaves);
    }
}

TEST_F(StartAndNavigationTest, NothingReactsDuringACrossFade) {
    runner().tap({400, 190});
    ASSERT_NE(fade(), nullptr);
    runner().advance(0.5);
    // The fade to the song list is now 0.5 s old. The inputs below aim at the menu's free piano
    // button, the free piano's song-list button and the back key, which would end the game on the
    // menu. The second half second brings the fade to 1.0 s, still inside its 1.5 s.
    std::size_t mark = soundMark();
    runner().tap({560, 190});
    runner().tap({480, 50});
    runner().pressKey(engine::kBackKey);
    runner().advance(0.5);
    EXPECT_TRUE(playedSince(mark).empty());
    settle();
    EXPECT_TRUE(on(Screen::Select));
    EXPECT_FALSE(director().hasEnded());
}

TEST_F(StartAndNavigationTest, HiddenMenuButtonsDoNothing) {
    for (engine::Vec2 p : {engine::Vec2{880, 70}, engine::Vec2{140, 70}}) {
        std::size_t mark = soundMark();
        // Cleared for each point, so that a line logged by the first tap cannot be counted for the
        // second.
        log_.clear();
        runner().tap(p);
        runner().frame();
        EXPECT_TRUE(on(Screen::Menu));
        EXPECT_TRUE(playedSince(mark).empty());
        EXPECT_EQ(log_.count("get java method error."), 0);
    }
}

TEST_F(StartAndNavigationTest, EmailWithoutAHostLogsTheFailureAndStays) {
    std::size_t mark = soundMark();
    runner().tap({770, 70});
    runner().frame();
    EXPECT_TRUE(on(Screen::Menu));
    EXPECT_TRUE(playedSince(mark).empty());
    // Exactly one line for one tap: the host method is looked up once and not retried.
    EXPECT_EQ(log_.count("get java method error."), 1);
}

TEST_F(StartAndNavigationTest, LessonLeftAndEnteredAgainStartsFromItsFirstNote) {
    open(Screen::Lamb);
    game::LessonLayer* first = lesson();
    ASSERT_NE(first, nullptr);
    tapNode(first->keys[game::keyIndex(game::PianoKey::Mi)]);
    EXPECT_EQ(first->guidedIndex, 1);
    open(Screen::Select);
    open(Screen::Lamb);
    // The lesson is asked for again, because the earlier pointer belongs to the screen that was
    // left.
    ASSERT_NE(lesson(), nullptr);
    EXPECT_EQ(lesson()->guidedIndex, 0);
}

TEST_F(StartAndNavigationTest, BackgroundStopsFramesAndTimersAndSoundsGoOn) {
    open(Screen::Lamb);
    runner().enterBackground();
    auto frames = backend().framesPresented();
    runner().advance(3.0);
    EXPECT_EQ(backend().framesPresented(), frames);
    runner().enterForeground();
    runner().frame();
    // Exactly one frame more: the 3 s spent in the background are not made up for afterwards.
    EXPECT_EQ(backend().framesPresented(), frames + 1);
    for (const auto& r : backend().soundLog()) EXPECT_NE(r.kind, engine::SoundRecord::Kind::PauseAll);
}

}  // namespace

namespace {

// The demonstration's timers run on under the fade that leaves its screen;
// its end must not pull the player back into a rebuilt lesson.
TEST_F(StartAndNavigationTest, ADemonstrationEndingDuringTheFadeAwayDoesNotComeBack) {
    open(Screen::Lamb);
    runner().tap({410, 40});  // hear (5w - 40, 40)
    ASSERT_TRUE(lesson()->demoPlaying);
    // Lamb's last note is due 0.6 s x 26 + 3 rests x 0.6 s = 17.4 s after the press.
    runner().advance(16.8);
    // The tap comes 0.6 s before the last note. The fade then runs from 16.8 s to 18.3 s, so the
    // note at 17.4 s falls inside it, and advancing 2 s passes both the note and the end of the
    // fade.
    runner().tap({180, 40});  // songs
    ASSERT_NE(fade(), nullptr);
    runner().advance(2.0);
    EXPECT_TRUE(on(Screen::Select));
    const auto& log = backend().soundLog();
    ASSERT_FALSE(log.empty());
    // Being the last entry also means that nothing was played after that note, neither by the
    // ending demonstration nor by the song list.
    EXPECT_EQ(log.back().file, "sounds/do.mp3") << "the last note still sounded under the fade";
}

}  // namespace
