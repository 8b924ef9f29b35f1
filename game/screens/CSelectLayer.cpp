/*
 * Builds the song list screen and sends each choice on to navigation. init sets the screen up,
 * then background places the picture, the home button and ten word buttons, taking titles and
 * handlers from kSongs and places from entryPosition. A tap runs the handler stored with the
 * button, and that handler names the lesson to open. The back key and the home button leave by
 * routes of their own.
 */
#include "game/screens/CSelectLayer.h"

#include <iterator>

#include "engine/input/InputEvent.h"
#include "engine/scene/Label.h"
#include "engine/scene/Menu.h"
#include "engine/scene/Sprite.h"
#include "game/app/Navigation.h"
#include "game/songs/SongTables.h"

namespace game {
namespace {

// One entry a song: an eleventh song does not build until it has its entry
// and its place.
constexpr SongEntry kSongs[] = {
    {"Jingle bells", &CSelectLayer::bells},
    {"Old Macdonal Had A Farm", &CSelectLayer::farm},
    {"Mary Had a Little Lamb", &CSelectLayer::lamb},
    {"Twinkle Twinkle Little Star", &CSelectLayer::star},
    {"Baa,Baa,Black Sheep", &CSelectLayer::sheep},
    {"The ABC Song", &CSelectLayer::alphabet},
    {"The Itsy-Bitsy Spider", &CSelectLayer::spider},
    {"Who Are You", &CSelectLayer::you},
    {"This Old Man", &CSelectLayer::man},
    {"London Bridge Is Falling Down", &CSelectLayer::down},
};
// Only the number of entries is checked. The order is free and differs from kSongTables, because
// each handler names its own screen.
static_assert(std::size(kSongs) == kSongCount, "one entry a song");

// The distance of each entry's row from the top edge.
constexpr float kRowOffsets[] = {150, 150, 150, 250, 250, 350, 350, 350, 450, 450};
// The switch in entryPosition is outside this check: an index of 10 would land in its default
// case, in the same column as entries 4 and 9.
static_assert(std::size(kRowOffsets) == kSongCount, "one place a song");

// Where entry k stands: rows of three, two, three and two buttons.
engine::Vec2 entryPosition(std::size_t k, float W, float H) {
    // With W = 960 and H = 640, entry 0 stands at x = 480 - 310 = 170, y = 640 - 150 - 60 = 430,
    // and entry 3 at x = 240 + 20 = 260, y = 640 - 250 - 60 = 330. The default case serves entries
    // 4 and 9, here at x = 720 - 20 = 700.
    const double w = W;
    float x = 0;
    switch (k) {
        case 0:
        case 5: x = static_cast<float>(w / 2 - 310); break;
        case 1:
        case 6: x = W / 2; break;
        case 2:
        case 7: x = static_cast<float>(w / 2 + 310); break;
        case 3:
        case 8: x = static_cast<float>(w / 4 + 20); break;
        default: x = static_cast<float>(3 * (w / 4) - 20); break;
    }
    // k must stay below kSongCount, as it indexes the offsets unchecked.
    return {x, H - kRowOffsets[k] - 60};
}

constexpr const char* kTitleFont = "fonts/Marker Felt.ttf";
constexpr engine::Color4B kTitleColour{51, 102, 153, 255};

}  // namespace

engine::Scene* CSelectLayer::createScene() { return createSceneOf<CSelectLayer>("CSelectLayer"); }

bool CSelectLayer::init() {
    // A failed base set-up returns before any child or listener is added.
    if (!initScreen()) return false;
    background();
    keyboardEvent();
    return true;
}

void CSelectLayer::background() {
    const float W = visibleSize.width, H = visibleSize.height;
    engine::Sprite* bg = engine::Sprite::create("note/menuSelect_bg.jpg");
    bg->setPosition(W / 2, H / 2);
    // The layers stack by z-order: the picture at 0, both menus at 1, the titles at 2, so that the
    // text lies over its button.
    addChild(bg, 0);

    engine::MenuItem* home =
        engine::MenuItem::create("button/home_1.png", "button/home_2.png", [this](engine::Ref* s) { homeCallback(s); });
    // A fixed corner, whatever the visible size.
    home->setPosition(70, 534);
    home->setScale(0.8f);
    engine::Menu* homeMenu = engine::Menu::createWithItems({home});
    // With the menu at the origin, its items' positions read as positions on this layer.
    homeMenu->setPosition(0, 0);
    addChild(homeMenu, 1);

    std::vector<engine::MenuItem*> buttons;
    for (std::size_t k = 0; k < std::size(kSongs); ++k) {
        // The lambda runs long after the loop, so it keeps its own copy of the member pointer.
        auto handler = kSongs[k].handler;
        engine::MenuItem* button = engine::MenuItem::create("button/word.png", "button/wordS.png",
                                                            [this, handler](engine::Ref* s) { (this->*handler)(s); });
        button->setScaleY(1.2f);
        engine::Vec2 at = entryPosition(k, W, H);
        button->setPosition(at);
        buttons.push_back(button);

        // The title is a child of the layer and not of the button, so the button's vertical
        // stretch of 1.2 leaves the text alone.
        engine::Label* title = engine::Label::createWithTTF(kSongs[k].title, kTitleFont, 22);
        title->setPosition(at);
        title->setTextColor(kTitleColour);
        addChild(title, 2);
    }
    engine::Menu* menu = engine::Menu::createWithItems(buttons);
    menu->setPosition(0, 0);
    addChild(menu, 1);
}

void CSelectLayer::keyboardEvent() {
    addKeyboardListener(nullptr, [this](int keyCode) { keyReleased(keyCode); });
}

void CSelectLayer::keyReleased(int keyCode) {
    // Other keys are ignored.
    if (keyCode == engine::kBackKey) navigate(Route::SelectBack);
}

void CSelectLayer::homeCallback(engine::Ref*) { navigate(Route::SelectHome); }

// The screen given here decides which lesson opens, so it has to agree with the title paired with
// the handler in kSongs.
void CSelectLayer::bells(engine::Ref*) { navigate(Route::SelectSong, Screen::Bells); }
void CSelectLayer::farm(engine::Ref*) { navigate(Route::SelectSong, Screen::Farm); }
void CSelectLayer::lamb(engine::Ref*) { navigate(Route::SelectSong, Screen::Lamb); }
void CSelectLayer::star(engine::Ref*) { navigate(Route::SelectSong, Screen::Star); }
void CSelectLayer::sheep(engine::Ref*) { navigate(Route::SelectSong, Screen::Sheep); }
void CSelectLayer::alphabet(engine::Ref*) { navigate(Route::SelectSong, Screen::Alphabet); }
void CSelectLayer::spider(engine::Ref*) { navigate(Route::SelectSong, Screen::Spider); }
void CSelectLayer::you(engine::Ref*) { navigate(Route::SelectSong, Screen::You); }
void CSelectLayer::man(engine::Ref*) { navigate(Route::SelectSong, Screen::Man); }
void CSelectLayer::down(engine::Ref*) { navigate(Route::SelectSong, Screen::Down); }

}  // namespace game
