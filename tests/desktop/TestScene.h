// A small scene for the desktop tests, drawn the same on the window and
// headless: a red block at the lower left, a blue block at the upper right,
// a green button in the middle that plays a beep and shows a half-clear blue
// mark above it, a white label, and a keyboard listener.
#pragma once

#include <string>
#include <vector>

#include "engine/runtime/Application.h"
#include "engine/runtime/Director.h"

namespace desktoptest {

// Where things are, in design coordinates (960 x 640).
inline constexpr engine::Rect kRedBlock{{0, 0}, {240, 180}};
inline constexpr engine::Rect kBlueBlock{{800, 420}, {120, 200}};
inline constexpr engine::Rect kButton{{416, 272}, {128, 96}};
inline constexpr engine::Rect kMark{{420, 440}, {120, 100}};
inline constexpr engine::Vec2 kButtonCentre{480, 320};
inline constexpr const char* kBeep = "sounds/beep.wav";

class TestSceneApp : public engine::Application {
public:
    bool applicationDidFinishLaunching() override;
    void applicationDidEnterBackground() override;
    void applicationWillEnterForeground() override;

    int presses() const { return presses_; }
    // Keys heard by a keyboard listener of the scene, in order.
    const std::vector<int>& keysDown() const { return keysDown_; }
    const std::vector<int>& keysUp() const { return keysUp_; }

private:
    int presses_ = 0;
    std::vector<int> keysDown_, keysUp_;
};

}  // namespace desktoptest
