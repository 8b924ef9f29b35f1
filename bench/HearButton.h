// The running lesson's hear button pressed in the real window from a thread
// of its own, as the window benches and tests start a demonstration.
#pragma once

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "bench/BenchSupport.h"
#include "engine/backend/sdl/SdlBackend.h"
#include "tests/support/SdlEvents.h"

namespace bench {

class HearButton {
public:
    // On the game's thread, after each frame: the first lesson shown gives
    // the button's place in the window. The running lesson (null: none).
    game::LessonLayer* look(engine::SdlBackend& sdl) {
        game::LessonLayer* lesson = runningLesson();
        if (!lesson || found_.load()) return lesson;
        sdl.inputFit().toPixel(centreOf(lessonButton(lesson, LessonButton::Hear)), x_, y_);
        windowId_ = SDL_GetWindowID(sdl.window());
        found_.store(true);
        return lesson;
    }

    // From another thread: once the button's place is known and `ready`
    // holds, `after` seconds more, then a press held 50 ms.
    void press(const std::function<bool()>& ready, double after) const {
        while (!found_.load() || !ready()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::this_thread::sleep_for(std::chrono::duration<double>(after));
        testsupport::pushMouse(windowId_, true, x_, y_);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        testsupport::pushMouse(windowId_, false, x_, y_);
    }

private:
    std::atomic<bool> found_{false};
    int x_ = 0, y_ = 0;
    Uint32 windowId_ = 0;
};

}  // namespace bench
