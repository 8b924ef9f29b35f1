// The window's mapping between its pixels and the design area (exact fit,
// y flipped), and the SDL events the backend turns into engine input.
#include <SDL.h>
#include <gtest/gtest.h>

#include "engine/backend/common/ExactFit.h"
#include "engine/backend/sdl/SdlInput.h"

namespace {

using engine::ExactFit;
using engine::InputEvent;
using engine::Vec2;
using Kind = InputEvent::Kind;

// One point given both ways: the window position and the design position it must map to, for a
// window of the given size.
struct FitCase {
    const char* name;
    float windowW, windowH;
    Vec2 window;  // continuous window coordinates, y down
    Vec2 design;
};

// gtest finds this by the argument's type and prints the case's name in place of the struct's raw
// bytes.
void PrintTo(const FitCase& c, std::ostream* os) { *os << c.name; }

// Each axis scales on its own and y is flipped. For double_size, x is 480 / 1920 x 960 = 240, and
// y is 320 / 1280 x 640 = 160 from the top, so 640 - 160 = 480.
const FitCase kFitCases[] = {
    {"same_size_lower_left", 960, 640, {0, 640}, {0, 0}},
    {"same_size_upper_left", 960, 640, {0, 0}, {0, 640}},
    {"same_size_upper_right", 960, 640, {960, 0}, {960, 640}},
    {"same_size_centre", 960, 640, {480, 320}, {480, 320}},
    {"double_size", 1920, 1280, {480, 320}, {240, 480}},
    {"half_size", 480, 320, {120, 80}, {240, 480}},
    {"wide_window_stretches_x_only", 1920, 640, {960, 160}, {480, 480}},
    {"tall_window_stretches_y_only", 960, 1280, {240, 1280}, {240, 0}},
    {"odd_size", 1001, 333, {1001, 333}, {960, 0}},
    {"odd_size_middle", 1001, 333, {500.5f, 166.5f}, {480, 320}},
};

class ExactFitTest : public ::testing::TestWithParam<FitCase> {};

TEST_P(ExactFitTest, WindowPointMapsToDesignAndBack) {
    const FitCase& c = GetParam();
    ExactFit fit{{960, 640}, c.windowW, c.windowH};
    Vec2 d = fit.toDesign(c.window.x, c.window.y);
    EXPECT_NEAR(d.x, c.design.x, 1e-3);
    EXPECT_NEAR(d.y, c.design.y, 1e-3);
    // The way back starts from the table's design point, not from d, so an error in toDesign
    // cannot cancel one in toWindow.
    Vec2 back = fit.toWindow(c.design);
    EXPECT_NEAR(back.x, c.window.x, 1e-3);
    EXPECT_NEAR(back.y, c.window.y, 1e-3);
}

// The case's name becomes part of the test's name, so it must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Windows, ExactFitTest, ::testing::ValuesIn(kFitCases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(ExactFit, PixelsAreTakenAtTheirCentre) {
    ExactFit fit{{960, 640}, 960, 640};
    // Pixel (0, 639) has its centre at (0.5, 639.5) in the window, which is 0.5 above the bottom
    // edge once y is flipped.
    Vec2 lowerLeft = fit.pixelToDesign(0, 639);
    EXPECT_FLOAT_EQ(lowerLeft.x, 0.5f);
    EXPECT_FLOAT_EQ(lowerLeft.y, 0.5f);
    // Every pixel of a stretched window maps back to itself.
    ExactFit wide{{960, 640}, 1357, 411};
    for (int px : {0, 1, 678, 1356}) {
        for (int py : {0, 200, 410}) {
            // No pixel is -1, so an output that toPixel left unwritten would show.
            int x = -1, y = -1;
            // Starting from a pixel's centre leaves half a pixel of room each way, so small
            // rounding errors in the scaling cannot land on a neighbour.
            wide.toPixel(wide.pixelToDesign(px, py), x, y);
            EXPECT_EQ(x, px);
            EXPECT_EQ(y, py);
        }
    }
}

TEST(ExactFit, QuadsCoverTheWindowWithoutBorders) {
    // The full design area covers the whole window, whatever its shape.
    for (auto [w, h] : {std::pair{960.f, 640.f}, {1920.f, 500.f}, {300.f, 900.f}}) {
        ExactFit fit{{960, 640}, w, h};
        // quad takes a centre and a size in design units, and gives the upper left corner and size
        // in window units.
        engine::WindowRect r = fit.quad({480, 320}, {960, 640});
        EXPECT_FLOAT_EQ(r.x, 0);
        EXPECT_FLOAT_EQ(r.y, 0);
        EXPECT_FLOAT_EQ(r.w, w);
        EXPECT_FLOAT_EQ(r.h, h);
    }
    // A quad at the lower left of the design is at the bottom of the window.
    ExactFit fit{{960, 640}, 1920, 1280};
    // This quad covers design x 0 to 100 and y 0 to 50. At twice the size it is 200 x 100, and its
    // top is at 1280 - 100 = 1180.
    engine::WindowRect r = fit.quad({50, 25}, {100, 50});
    EXPECT_FLOAT_EQ(r.x, 0);
    EXPECT_FLOAT_EQ(r.y, 1180);
    EXPECT_FLOAT_EQ(r.w, 200);
    EXPECT_FLOAT_EQ(r.h, 100);
    EXPECT_FALSE(r.flipX);
    // A negative width means mirrored: it comes out as flipX with a positive width, not as a
    // negative rectangle.
    engine::WindowRect mirrored = fit.quad({50, 25}, {-100, 50});
    EXPECT_TRUE(mirrored.flipX);
    EXPECT_FLOAT_EQ(mirrored.w, 200);
}

// Hand-made SDL events, as SDL would deliver them.
SDL_Event mouseButton(Uint32 type, int x, int y, Uint8 button = SDL_BUTTON_LEFT, Uint32 which = 0) {
    SDL_Event e;
    // SDL_Event is a union, so it is cleared first; fields the helper does not set are then 0 and
    // not leftover memory.
    SDL_zero(e);
    e.type = type;
    e.button.button = button;
    e.button.which = which;
    e.button.x = x;
    e.button.y = y;
    return e;
}

SDL_Event mouseMotion(int x, int y, Uint32 which = 0) {
    SDL_Event e;
    SDL_zero(e);
    e.type = SDL_MOUSEMOTION;
    e.motion.which = which;
    e.motion.x = x;
    e.motion.y = y;
    return e;
}

// x and y run from 0 to 1 across the window with y down, as SDL gives them for touches, unlike the
// mouse's whole pixels.
SDL_Event finger(Uint32 type, SDL_FingerID id, float x, float y) {
    SDL_Event e;
    SDL_zero(e);
    e.type = type;
    // All fingers share one touch device, so only fingerId tells them apart.
    e.tfinger.touchId = 7;
    e.tfinger.fingerId = id;
    e.tfinger.x = x;
    e.tfinger.y = y;
    return e;
}

// A non-zero repeat marks a key-down that SDL sends again because the key is being held.
SDL_Event key(Uint32 type, SDL_Scancode scancode, SDL_Keycode sym, Uint8 repeat = 0) {
    SDL_Event e;
    SDL_zero(e);
    e.type = type;
    e.key.keysym.scancode = scancode;
    e.key.keysym.sym = sym;
    e.key.repeat = repeat;
    return e;
}

SDL_Event windowEvent(Uint8 what) {
    SDL_Event e;
    SDL_zero(e);
    e.type = SDL_WINDOWEVENT;
    e.window.event = what;
    return e;
}

SDL_Event plain(Uint32 type) {
    SDL_Event e;
    SDL_zero(e);
    e.type = type;
    return e;
}

// input_ remembers the pressed button, the fingers, whether the game is away and whether it has
// quit, so the order of events within a test matters.
class SdlInputTest : public ::testing::Test {
protected:
    // A window twice as wide as the design and as high.
    ExactFit fit_{{960, 640}, 1920, 640};
    engine::SdlInput input_;

    // A false result means the event is no input for the game, and the tests then do not look at
    // out.
    bool translate(const SDL_Event& e, InputEvent& out) { return input_.translate(e, fit_, out); }
};

TEST_F(SdlInputTest, MouseIsTouchZeroAtDesignCoordinates) {
    InputEvent out;
    ASSERT_TRUE(translate(mouseButton(SDL_MOUSEBUTTONDOWN, 1919, 0), out));
    EXPECT_EQ(out.kind, Kind::TouchDown);
    EXPECT_EQ(out.touchId, 0);
    // The pixel's centre is mapped: 1919.5 / 1920 x 960 = 959.75, and 640 - 0.5 = 639.5.
    EXPECT_NEAR(out.position.x, 959.75, 1e-3);
    EXPECT_NEAR(out.position.y, 639.5, 1e-3);
    // This motion counts as a move only because the button went down before it; without a press it
    // would be hovering.
    ASSERT_TRUE(translate(mouseMotion(960, 320), out));
    EXPECT_EQ(out.kind, Kind::TouchMove);
    EXPECT_NEAR(out.position.x, 480.25, 1e-3);
    EXPECT_NEAR(out.position.y, 319.5, 1e-3);
    ASSERT_TRUE(translate(mouseButton(SDL_MOUSEBUTTONUP, 0, 639), out));
    EXPECT_EQ(out.kind, Kind::TouchUp);
    EXPECT_NEAR(out.position.x, 0.25, 1e-3);
    EXPECT_NEAR(out.position.y, 0.5, 1e-3);
}

TEST_F(SdlInputTest, HoverAndOtherButtonsAreNotTouches) {
    InputEvent out;
    EXPECT_FALSE(translate(mouseMotion(10, 10), out));
    EXPECT_FALSE(translate(mouseButton(SDL_MOUSEBUTTONDOWN, 10, 10, SDL_BUTTON_RIGHT), out));
    EXPECT_FALSE(translate(mouseButton(SDL_MOUSEBUTTONUP, 10, 10), out));  // never went down
    // Mouse events SDL makes up from fingers would count the finger twice.
    EXPECT_FALSE(translate(mouseButton(SDL_MOUSEBUTTONDOWN, 10, 10, SDL_BUTTON_LEFT, SDL_TOUCH_MOUSEID), out));
}

TEST_F(SdlInputTest, FingersGetTheirOwnTouchIdsAndNormalisedPositions) {
    InputEvent out;
    ASSERT_TRUE(translate(finger(SDL_FINGERDOWN, 1000, 0.25f, 0.75f), out));
    EXPECT_EQ(out.kind, Kind::TouchDown);
    int first = out.touchId;
    // SDL's finger ids can be any number, so each finger gets an id of the game's own, starting
    // above the mouse's 0.
    EXPECT_GE(first, engine::SdlInput::kFirstFingerTouch);
    EXPECT_NEAR(out.position.x, 240, 1e-3);
    // Finger positions are continuous, so no half pixel is added: 0.75 down from the top is 0.25 x
    // 640 = 160 up from the bottom.
    EXPECT_NEAR(out.position.y, 160, 1e-3);
    ASSERT_TRUE(translate(finger(SDL_FINGERDOWN, 77, 1.0f, 0.0f), out));
    int second = out.touchId;
    EXPECT_NE(second, first);
    EXPECT_NE(second, 0);  // not the mouse
    EXPECT_NEAR(out.position.x, 960, 1e-3);
    EXPECT_NEAR(out.position.y, 640, 1e-3);
    ASSERT_TRUE(translate(finger(SDL_FINGERMOTION, 1000, 0.5f, 0.5f), out));
    EXPECT_EQ(out.kind, Kind::TouchMove);
    EXPECT_EQ(out.touchId, first);
    ASSERT_TRUE(translate(finger(SDL_FINGERUP, 1000, 0.5f, 0.5f), out));
    EXPECT_EQ(out.kind, Kind::TouchUp);
    EXPECT_EQ(out.touchId, first);
    // Finger 1000 has gone up, and only 77 is still held.
    EXPECT_EQ(input_.fingersDown(), 1u);
    // A finger the backend never saw go down is ignored.
    EXPECT_FALSE(translate(finger(SDL_FINGERUP, 5, 0.5f, 0.5f), out));
    EXPECT_FALSE(translate(finger(SDL_FINGERMOTION, 5, 0.5f, 0.5f), out));
}

struct KeyCase {
    const char* name;
    SDL_Scancode scancode;
    SDL_Keycode sym;
    int expected;
};

void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

// Escape and Android's back key both arrive as the game's back key. The others keep SDL's key
// code, backspace among them.
const KeyCase kKeyCases[] = {
    {"escape", SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, engine::kBackKey},
    {"backspace", SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, SDLK_BACKSPACE},
    {"android_back", SDL_SCANCODE_AC_BACK, SDLK_AC_BACK, engine::kBackKey},
    {"letter_a", SDL_SCANCODE_A, SDLK_a, SDLK_a},
    {"digit_1", SDL_SCANCODE_1, SDLK_1, SDLK_1},
    {"space", SDL_SCANCODE_SPACE, SDLK_SPACE, SDLK_SPACE},
    {"left_arrow", SDL_SCANCODE_LEFT, SDLK_LEFT, SDLK_LEFT},
};

class SdlKeyTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(SdlKeyTest, KeysArriveAsSeparateDownAndUp) {
    const KeyCase& c = GetParam();
    engine::SdlInput input;
    // Key events have no position, so a default fit is enough.
    ExactFit fit;
    InputEvent out;
    ASSERT_TRUE(input.translate(key(SDL_KEYDOWN, c.scancode, c.sym), fit, out));
    EXPECT_EQ(out.kind, Kind::KeyDown);
    EXPECT_EQ(out.keyCode, c.expected);
    // Held keys repeat in SDL; a piano key sounds once.
    EXPECT_FALSE(input.translate(key(SDL_KEYDOWN, c.scancode, c.sym, 1), fit, out));
    ASSERT_TRUE(input.translate(key(SDL_KEYUP, c.scancode, c.sym), fit, out));
    EXPECT_EQ(out.kind, Kind::KeyUp);
    EXPECT_EQ(out.keyCode, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Keys, SdlKeyTest, ::testing::ValuesIn(kKeyCases),
                         [](const auto& p) { return std::string(p.param.name); });

// What a script injects into the window (sdlEventOf) comes back out of the
// window's mapping as the same input: each key of the table, down and up.
TEST_P(SdlKeyTest, InjectedKeysComeBackAsTheSameKeys) {
    const KeyCase& c = GetParam();
    engine::SdlInput input;
    ExactFit fit;
    for (Kind kind : {Kind::KeyDown, Kind::KeyUp}) {
        InputEvent in;
        in.kind = kind;
        // The game's own key code goes in, not the table's scancode or sym. For the two back-key
        // rows, sdlEventOf must choose an SDL key that translates back to kBackKey.
        in.keyCode = c.expected;
        SDL_Event e;
        ASSERT_TRUE(engine::sdlEventOf(in, fit, 0, e));
        InputEvent out;
        ASSERT_TRUE(input.translate(e, fit, out));
        EXPECT_EQ(out.kind, kind);
        EXPECT_EQ(out.keyCode, c.expected);
    }
}

// Touches at design points, on a window twice as wide as the design: the
// mouse (touch 0) and a finger, down, moved and up, come back where they
// went in (to within half a window pixel for the mouse, which lands on one).
TEST_F(SdlInputTest, InjectedTouchesComeBackWhereTheyWentIn) {
    struct TouchCase {
        Kind kind;
        int touchId;
        engine::Vec2 at;
    };
    // Each touch goes down, moves and comes up in that order, because translate ignores a move or
    // an up without its down. The mouse points are centres of window pixels: 0.25 x 2 = 0.5 is the
    // centre of column 0.
    const TouchCase kTouches[] = {
        {Kind::TouchDown, 0, {0.25f, 0.5f}},   {Kind::TouchMove, 0, {480.25f, 319.5f}},
        {Kind::TouchUp, 0, {959.75f, 639.5f}}, {Kind::TouchDown, 1, {240, 160}},
        {Kind::TouchMove, 1, {480, 320}},      {Kind::TouchUp, 1, {960, 640}},
    };
    for (const TouchCase& t : kTouches) {
        InputEvent in;
        in.kind = t.kind;
        in.touchId = t.touchId;
        in.position = t.at;
        SDL_Event e;
        ASSERT_TRUE(engine::sdlEventOf(in, fit_, 0, e));
        InputEvent out;
        ASSERT_TRUE(translate(e, out)) << static_cast<int>(t.kind);
        EXPECT_EQ(out.kind, t.kind);
        // A finger may come back under another id, since translate hands out its own; only whether
        // it is the mouse has to survive.
        EXPECT_EQ(out.touchId == 0, t.touchId == 0);
        EXPECT_NEAR(out.position.x, t.at.x, 0.5) << static_cast<int>(t.kind);
        EXPECT_NEAR(out.position.y, t.at.y, 0.5) << static_cast<int>(t.kind);
    }
}

TEST(SdlEventOf, ACancelledTouchHasNoSdlEvent) {
    InputEvent in;
    in.kind = Kind::TouchCancel;
    SDL_Event e;
    // No SDL event stands for a cancelled touch, so the function returns false and e is not read.
    EXPECT_FALSE(engine::sdlEventOf(in, ExactFit{}, 0, e));
}

// Window events and app events can report the same change, so only a real switch between away and
// back gives an input. Either source may undo or repeat what the other reported.
TEST_F(SdlInputTest, LifecycleEventsComeOncePerChange) {
    InputEvent out;
    EXPECT_FALSE(translate(windowEvent(SDL_WINDOWEVENT_RESTORED), out));  // was never away
    ASSERT_TRUE(translate(windowEvent(SDL_WINDOWEVENT_MINIMIZED), out));
    EXPECT_EQ(out.kind, Kind::EnterBackground);
    EXPECT_FALSE(translate(plain(SDL_APP_WILLENTERBACKGROUND), out));  // the same change
    ASSERT_TRUE(translate(windowEvent(SDL_WINDOWEVENT_RESTORED), out));
    EXPECT_EQ(out.kind, Kind::EnterForeground);
    ASSERT_TRUE(translate(plain(SDL_APP_WILLENTERBACKGROUND), out));
    EXPECT_EQ(out.kind, Kind::EnterBackground);
    ASSERT_TRUE(translate(plain(SDL_APP_DIDENTERFOREGROUND), out));
    EXPECT_EQ(out.kind, Kind::EnterForeground);
    EXPECT_FALSE(translate(plain(SDL_APP_DIDENTERFOREGROUND), out));
}

TEST_F(SdlInputTest, ClosingTheWindowQuitsOnce) {
    InputEvent out;
    ASSERT_TRUE(translate(windowEvent(SDL_WINDOWEVENT_CLOSE), out));
    EXPECT_EQ(out.kind, Kind::Quit);
    // SDL sends SDL_QUIT as well when the last window closes, so the second report of the same
    // wish is dropped.
    EXPECT_FALSE(translate(plain(SDL_QUIT), out));
    // input_ has already quit and would ignore the event; a new SdlInput shows that SDL_QUIT alone
    // is enough.
    engine::SdlInput fresh;
    ASSERT_TRUE(fresh.translate(plain(SDL_QUIT), fit_, out));
    EXPECT_EQ(out.kind, Kind::Quit);
}

TEST_F(SdlInputTest, OtherEventsMeanNothing) {
    InputEvent out;
    EXPECT_FALSE(translate(windowEvent(SDL_WINDOWEVENT_EXPOSED), out));
    EXPECT_FALSE(translate(windowEvent(SDL_WINDOWEVENT_SIZE_CHANGED), out));
    // A typed letter can bring a text event besides its key-down, and counting both would press
    // the key twice.
    EXPECT_FALSE(translate(plain(SDL_TEXTINPUT), out));
    EXPECT_FALSE(translate(plain(SDL_MOUSEWHEEL), out));
}

}  // namespace
