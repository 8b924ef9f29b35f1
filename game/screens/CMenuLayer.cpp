/*
 * Builds the main menu from the kButtons table and sends each button to a member function. init
 * calls background for the picture and buttons, then keyboardEvent for the back key. The handlers
 * either navigate to another screen or pass the request to the host calls.
 */
#include "game/screens/CMenuLayer.h"

#include <array>

#include "engine/input/InputEvent.h"
#include "engine/scene/Menu.h"
#include "engine/scene/Sprite.h"
#include "game/app/Navigation.h"
#include "game/host/AdmobHelper.h"
#include "game/host/MenuHostCalls.h"

namespace game {
namespace {

// A position mixes a share of the screen, a share of the button's own width and a fixed offset.
// The first two buttons use -0.5 and 0.5 widths: with W = 960 and w = 200 they stand at x = 380
// and 580, one width apart around the centre.
struct MenuButton {
    const char* normal;
    const char* selected;
    void (CMenuLayer::*handler)(engine::Ref*);
    // x = xPerScreen * W + xPerWidth * w + xOffset; y = yPerScreen * H + yOffset
    float xPerScreen, xPerWidth, xOffset;
    float yPerScreen, yOffset;
    bool visible;
};

// A new button needs a row here and a handler of the matching signature; the array size has to
// grow with it.
constexpr std::array<MenuButton, 5> kButtons = {{
    {"button/songMenu_btN.png", "button/songMenu_btN.png", &CMenuLayer::songMenu, 0.5f, -0.5f, 0, 0.5f, -130, true},
    {"button/freeMenu_btN.png", "button/freeMenu_btN.png", &CMenuLayer::freeMenu, 0.5f, 0.5f, 0, 0.5f, -130, true},
    {"note/moregameBtn_r.png", "note/moregameBtn_c.png", &CMenuLayer::moregame, 0, 0, 140, 0, 70, false},
    {"button/email_1.png", "button/email_1.png", &CMenuLayer::email, 1, 0, -190, 0, 70, true},
    {"button/rate.png", "button/rate.png", &CMenuLayer::praise, 1, 0, -80, 0, 70, false},
}};

}  // namespace

engine::Scene* CMenuLayer::createScene() { return createSceneOf<CMenuLayer>("CMenuLayer"); }

bool CMenuLayer::init() {
    if (!initScreen()) return false;
    background();
    keyboardEvent();
    return true;
}

void CMenuLayer::background() {
    const float W = visibleSize.width, H = visibleSize.height;
    engine::Sprite* bg = engine::Sprite::create("note/menu_bg.png");
    bg->setPosition(W / 2, H / 2);
    addChild(bg, 0);

    std::vector<engine::MenuItem*> items;
    for (const MenuButton& b : kButtons) {
        auto handler = b.handler;
        engine::MenuItem* item = engine::MenuItem::create(
            b.normal, b.selected, [this, handler](engine::Ref* sender) { (this->*handler)(sender); });
        // The width comes from the created item, so positions follow the picture's real size.
        float w = item->getContentSize().width;
        item->setPosition(b.xPerScreen * W + b.xPerWidth * w + b.xOffset, b.yPerScreen * H + b.yOffset);
        // Hidden buttons are still created and added to the menu, so the table's visible flag
        // alone decides whether one shows.
        item->setVisible(b.visible);
        items.push_back(item);
    }
    engine::Menu* menu = engine::Menu::createWithItems(items);
    menu->setPosition(0, 0);
    addChild(menu, 1);
}

void CMenuLayer::keyboardEvent() {
    addKeyboardListener(nullptr, [this](int keyCode) { keyReleased(keyCode); });
}

void CMenuLayer::keyReleased(int keyCode) {
    if (keyCode == engine::kBackKey) navigate(Route::MenuBack);
}

void CMenuLayer::songMenu(engine::Ref*) {
    // The interstitial is requested before navigate starts the change of screen, and its outcome
    // is not consulted: navigation follows either way.
    AdmobHelper::displayInterstitial();
    navigate(Route::MenuSongs);
}

void CMenuLayer::freeMenu(engine::Ref*) {
    AdmobHelper::displayInterstitial();
    navigate(Route::MenuFreePiano);
}

void CMenuLayer::email(engine::Ref*) { emailHost(); }

void CMenuLayer::praise(engine::Ref*) { praiseHost(); }

void CMenuLayer::moregame(engine::Ref*) {}

}  // namespace game
