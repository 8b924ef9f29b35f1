// Memory stays flat: screens come and go and demonstrations play to their
// end, and the live engine objects and the caches come back to where they
// were.
#include <gtest/gtest.h>

#include "game/songs/LessonScreens.h"
#include "tests/game/GameTestSupport.h"

namespace {

using game::Screen;

class MemoryTest : public gametest::GameTest {};

TEST_F(MemoryTest, ThousandScreenChangesAndEveryDemonstrationLeaveNothingBehind) {
    const Screen all[] = {Screen::Menu, Screen::Select, Screen::FreePlay, Screen::Another, Screen::Lamb,
                          Screen::Star, Screen::Sheep,  Screen::Alphabet, Screen::Spider,  Screen::You,
                          Screen::Man,  Screen::Bells,  Screen::Down,     Screen::Farm};
    auto everyDemonstration = [&] {
        for (Screen s : all) {
            open(s);
            game::LessonLayer* l = lesson();
            if (!l) continue;
            // The hear button follows the thirteen keys and the songs button.
            tapNode(l->keys[0]->getParent()->getChildren()[14]);
            runner().advance(60.0);
            ASSERT_NE(lesson(), nullptr);
            EXPECT_NE(lesson(), l) << "the demonstration rebuilt its screen";
            EXPECT_FALSE(lesson()->demoPlaying);
        }
    };
    // One tour with every demonstration fills the caches with every picture,
    // text and sound there is.
    everyDemonstration();
    open(Screen::Menu);
    runner().frame();
    engine::AutoreleasePool::current().drain();
    const std::size_t objects = engine::Ref::liveCount();
    const std::size_t textures = director().textureCache().size();

    for (int k = 0; k < 1000; ++k) open(all[static_cast<std::size_t>(k) % std::size(all)]);
    everyDemonstration();
    open(Screen::Menu);
    runner().frame();
    engine::AutoreleasePool::current().drain();
    EXPECT_EQ(engine::Ref::liveCount(), objects);
    EXPECT_EQ(director().textureCache().size(), textures);
    EXPECT_EQ(director().scheduler().timerCount(), 0u);
    EXPECT_EQ(director().eventDispatcher().keyboardListenerCount(), 1u);
}

}  // namespace
