// The song list: ten word buttons with the songs' titles, and a home button.
#pragma once

#include "game/app/Screen.h"

namespace game {

class CSelectLayer : public ScreenLayer {
public:
    static engine::Scene* createScene();
    bool init() override;
    Screen screen() const override { return Screen::Select; }

    void background();
    void keyboardEvent();
    void keyReleased(int keyCode);
    void homeCallback(engine::Ref* sender);
    void bells(engine::Ref* sender);
    void farm(engine::Ref* sender);
    void lamb(engine::Ref* sender);
    void star(engine::Ref* sender);
    void sheep(engine::Ref* sender);
    void alphabet(engine::Ref* sender);
    void spider(engine::Ref* sender);
    void you(engine::Ref* sender);
    void man(engine::Ref* sender);
    void down(engine::Ref* sender);
};

// One entry of the song list, in the order the buttons are built.
struct SongEntry {
    const char* title;
    void (CSelectLayer::*handler)(engine::Ref*);
};

}  // namespace game
