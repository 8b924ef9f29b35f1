// Every change of screen, in one table: which screen it goes to, whether the
// click sounds, and the cross-fade.
#pragma once

#include <array>
#include <cstddef>

#include "engine/scene/Scene.h"
#include "game/app/Screen.h"

namespace game {

struct ScreenInfo {
    Screen screen;
    const char* className;
    engine::Scene* (*createScene)();
};
const ScreenInfo& screenInfo(Screen screen);
// The screen whose layer is the running scene's child (not during a fade).
const ScreenLayer* runningScreen();

enum class Route {
    MenuSongs,       // songs button
    MenuFreePiano,   // free-piano button
    MenuBack,        // back key: the game ends
    SelectSong,      // one of the ten song buttons
    SelectHome,      // home button
    SelectBack,      // back key
    FreeSongs,       // song-list button
    FreeBack,        // back key
    AnotherSongs,    // another-song button
    AnotherFree,     // free-piano button
    LessonSongs,     // songs button
    LessonFree,      // free-play button
    LessonFinished,  // the last note pressed in guided play
    LessonHearStop,  // hear button while the demonstration plays
    LessonDemoEnd,   // the demonstration reaches its end
};
constexpr std::size_t kRouteCount = 15;

enum class Target {
    Fixed,   // the route's own screen
    Chosen,  // the screen the caller names (a song button)
    Same,    // a new instance of the calling screen (passed as chosen)
    End,     // the game ends
};

struct RouteInfo {
    Route route;
    Target target;
    Screen screen;  // for Target::Fixed
    bool click;
    float fade;  // seconds of cross-fade; 0 = none
};

const RouteInfo& routeInfo(Route route);

// Follows a route: the click (where the table says so), the new scene, the
// cross-fade, the replacement.
void navigate(Route route, Screen chosen = Screen::Menu);
// The same without the click, for a handler that has already sounded it.
void changeScreen(Route route, Screen chosen = Screen::Menu);
void playClick();

}  // namespace game
