/*
 * Turns a route into a change of screen. navigate sounds the click where the route's row asks for
 * it, then changeScreen picks the target, builds a new scene with that screen's createScene and
 * hands it to the director, inside a cross-fade when the row has one. Both tables are indexed
 * directly by enum value, so their rows must stand in enum order; a compile-time check holds them
 * to it.
 */
#include "game/app/Navigation.h"

#include "engine/runtime/Director.h"
#include "engine/runtime/Transition.h"
#include "game/keyboard/PianoKey.h"
#include "game/screens/CAnotherLayer.h"
#include "game/screens/CFreePlay.h"
#include "game/screens/CMenuLayer.h"
#include "game/screens/CSelectLayer.h"
#include "game/songs/LessonScreens.h"

namespace game {
namespace {

constexpr std::array<ScreenInfo, kScreenCount> kScreens = {{
    {Screen::Menu, "CMenuLayer", &CMenuLayer::createScene},
    {Screen::Select, "CSelectLayer", &CSelectLayer::createScene},
    {Screen::FreePlay, "CFreePlay", &CFreePlay::createScene},
    {Screen::Another, "CAnotherLayer", &CAnotherLayer::createScene},
    {Screen::Lamb, "CLambLayer", &CLambLayer::createScene},
    {Screen::Star, "CStarLayer", &CStarLayer::createScene},
    {Screen::Sheep, "CSheepLayer", &CSheepLayer::createScene},
    {Screen::Alphabet, "CAlphabetLayer", &CAlphabetLayer::createScene},
    {Screen::Spider, "CSpiderLayer", &CSpiderLayer::createScene},
    {Screen::You, "CYouLayer", &CYouLayer::createScene},
    {Screen::Man, "CManLayer", &CManLayer::createScene},
    {Screen::Bells, "CBellsLayer", &CBellsLayer::createScene},
    {Screen::Down, "CDownLayer", &CDownLayer::createScene},
    {Screen::Farm, "CFarmLayer", &CFarmLayer::createScene},
}};

constexpr float kNavigationFade = 1.5f;
constexpr float kFinishedFade = 1.0f;

// The screen counts only in Fixed rows. In End, Chosen and Same rows Screen::Menu just fills the
// field, and changeScreen never goes there on its account.
constexpr std::array<RouteInfo, kRouteCount> kRoutes = {{
    {Route::MenuSongs, Target::Fixed, Screen::Select, true, kNavigationFade},
    {Route::MenuFreePiano, Target::Fixed, Screen::FreePlay, true, kNavigationFade},
    {Route::MenuBack, Target::End, Screen::Menu, false, 0},
    {Route::SelectSong, Target::Chosen, Screen::Menu, true, kNavigationFade},
    {Route::SelectHome, Target::Fixed, Screen::Menu, true, kNavigationFade},
    {Route::SelectBack, Target::Fixed, Screen::Menu, false, kNavigationFade},
    {Route::FreeSongs, Target::Fixed, Screen::Select, true, kNavigationFade},
    {Route::FreeBack, Target::Fixed, Screen::Menu, false, kNavigationFade},
    {Route::AnotherSongs, Target::Fixed, Screen::Select, true, kNavigationFade},
    {Route::AnotherFree, Target::Fixed, Screen::FreePlay, true, kNavigationFade},
    {Route::LessonSongs, Target::Fixed, Screen::Select, true, kNavigationFade},
    {Route::LessonFree, Target::Fixed, Screen::FreePlay, true, kNavigationFade},
    {Route::LessonFinished, Target::Fixed, Screen::Another, false, kFinishedFade},
    // The hear button sounds its click itself, before it pauses every sound.
    {Route::LessonHearStop, Target::Same, Screen::Menu, true, 0},
    {Route::LessonDemoEnd, Target::Same, Screen::Menu, false, 0},
}};

}  // namespace

// Also catches a forgotten row: the array's last element is then zeroed and reads as enum value 0,
// which does not match its index.
constexpr bool tablesInOrder() {
    for (std::size_t i = 0; i < kScreens.size(); ++i) {
        if (static_cast<std::size_t>(kScreens[i].screen) != i) return false;
    }
    for (std::size_t i = 0; i < kRoutes.size(); ++i) {
        if (static_cast<std::size_t>(kRoutes[i].route) != i) return false;
    }
    return true;
}
static_assert(tablesInOrder(), "screen and route tables follow their enums");

const ScreenInfo& screenInfo(Screen screen) { return kScreens[static_cast<std::size_t>(screen)]; }

const RouteInfo& routeInfo(Route route) { return kRoutes[static_cast<std::size_t>(route)]; }

// Null when no scene runs, when the scene is empty because its layer could not be built, or when
// its first child is not a ScreenLayer.
const ScreenLayer* runningScreen() {
    engine::Scene* scene = engine::Director::instance().getRunningScene();
    if (!scene || scene->getChildren().empty()) return nullptr;
    return dynamic_cast<const ScreenLayer*>(scene->getChildren().front());
}

void playClick() { engine::Director::instance().audio().playEffect(kClickSound, false, 1.0f, 0.0f, 1.0f); }

void changeScreen(Route route, Screen chosen) {
    const RouteInfo& info = routeInfo(route);
    engine::Director& director = engine::Director::instance();
    Screen target = info.screen;
    switch (info.target) {
        // Ending returns here, before a scene is built.
        case Target::End: director.end(); return;
        case Target::Chosen:
        // Same relies on the caller passing its own screen; left out, chosen defaults to the menu
        // and the route leads there.
        case Target::Same: target = chosen; break;
        case Target::Fixed: break;
    }
    engine::Scene* scene = screenInfo(target).createScene();
    if (info.fade > 0) {
        director.replaceScene(engine::TransitionCrossFade::create(info.fade, scene));
    } else {
        director.replaceScene(scene);
    }
}

void navigate(Route route, Screen chosen) {
    if (routeInfo(route).click) playClick();
    changeScreen(route, chosen);
}

}  // namespace game
