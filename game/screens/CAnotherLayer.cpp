/*
 * Shows a background with two picture buttons side by side, one leading to the songs route and one
 * to the free piano route. init draws everything through background, and each button's lambda
 * calls a handler that only navigates, so the screen keeps no state of its own.
 */
#include "game/screens/CAnotherLayer.h"

#include "engine/scene/Menu.h"
#include "engine/scene/Sprite.h"
#include "game/app/Navigation.h"

namespace game {

engine::Scene* CAnotherLayer::createScene() { return createSceneOf<CAnotherLayer>("CAnotherLayer"); }

bool CAnotherLayer::init() {
    if (!initScreen()) return false;
    background();
    return true;
}

void CAnotherLayer::background() {
    const float W = visibleSize.width, H = visibleSize.height;
    engine::Sprite* bg = engine::Sprite::create("note/another_bg.png");
    bg->setPosition(W / 2, H / 2);
    addChild(bg, 0);

    // The height scales with the screen, 96 for H = 640, while the 200 to either side of the
    // centre is fixed.
    const float y = static_cast<float>(0.15 * H);
    engine::MenuItem* songs = engine::MenuItem::create("button/songMenu_btN.png", "button/songMenu_btN.png",
                                                       [this](engine::Ref* s) { anotherSong(s); });
    songs->setPosition(W / 2 - 200, y);
    engine::MenuItem* piano = engine::MenuItem::create("button/freeMenu_btN.png", "button/freeMenu_btN.png",
                                                       [this](engine::Ref* s) { freePlay(s); });
    piano->setPosition(W / 2 + 200, y);
    engine::Menu* menu = engine::Menu::createWithItems({songs, piano});
    // With the menu at the origin, item positions are the layer's own coordinates.
    menu->setPosition(0, 0);
    addChild(menu, 0);
}

void CAnotherLayer::anotherSong(engine::Ref*) { navigate(Route::AnotherSongs); }

void CAnotherLayer::freePlay(engine::Ref*) { navigate(Route::AnotherFree); }

}  // namespace game
