/*
 * Puts a playable keyboard on the screen without song or score: a press goes from the keyboard's
 * onKey through kKeyHandlers to a note handler, then to play, which sounds it. A songs button and
 * the back key are the two ways out, both through navigate.
 */
#include "game/screens/CFreePlay.h"

#include "engine/input/InputEvent.h"
#include "engine/scene/Sprite.h"
#include "game/app/Navigation.h"
#include "game/keyboard/Keyboard.h"

namespace game {

// background indexes this table with keyIndex(key), so its order must follow PianoKey, or a key
// would sound another key's note.
const std::array<void (CFreePlay::*)(engine::Ref*), kPianoKeyCount> CFreePlay::kKeyHandlers = {
    &CFreePlay::doCallback,  &CFreePlay::reCallback,  &CFreePlay::miCallback, &CFreePlay::faCallback,
    &CFreePlay::solCallback, &CFreePlay::laCallback,  &CFreePlay::siCallback, &CFreePlay::do2Callback,
    &CFreePlay::blackFirst,  &CFreePlay::blackSecond, &CFreePlay::blackThird, &CFreePlay::blackFouth,
    &CFreePlay::blackFifth,
};

engine::Scene* CFreePlay::createScene() { return createSceneOf<CFreePlay>("CFreePlay"); }

bool CFreePlay::init() {
    if (!initScreen()) return false;
    background();
    keyboardEvent();
    return true;
}

void CFreePlay::background() {
    const float W = visibleSize.width, H = visibleSize.height;
    engine::Sprite* bg = engine::Sprite::create("note/freePlay_bg.jpg");
    bg->setPosition(W / 2, H / 2);
    addChild(bg, 0);

    KeyboardDesc desc;
    desc.layout = KeyboardLayout::FreePiano;
    desc.visible = visibleSize;
    desc.onKey = [this](PianoKey key, engine::Ref* sender) { (this->*kKeyHandlers[keyIndex(key)])(sender); };
    desc.buttons = {{"button/songMenu_btN.png", "button/songMenu_btN.png", 0, 0.5f, 0, 50, 0.8f,
                     [this](engine::Ref* s) { anotherSong(s); }}};
    buildKeyboard(this, desc);
}

void CFreePlay::keyboardEvent() {
    // Only the release is handled, so the back key acts when it is let go; nullptr fills the place
    // of the press handler.
    addKeyboardListener(nullptr, [this](int keyCode) { keyReleased(keyCode); });
}

void CFreePlay::keyReleased(int keyCode) {
    if (keyCode == engine::kBackKey) navigate(Route::FreeBack);
}

void CFreePlay::anotherSong(engine::Ref*) { navigate(Route::FreeSongs); }

void CFreePlay::play(PianoKey key) { playKeySound(key); }

}  // namespace game
