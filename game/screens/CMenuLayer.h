// The main menu: the first screen; songs, free piano, feedback e-mail.
#pragma once

#include "game/app/Screen.h"

namespace game {

class CMenuLayer : public ScreenLayer {
public:
    static engine::Scene* createScene();
    bool init() override;
    Screen screen() const override { return Screen::Menu; }

    void background();
    void keyboardEvent();
    void keyReleased(int keyCode);
    void songMenu(engine::Ref* sender);
    void freeMenu(engine::Ref* sender);
    void email(engine::Ref* sender);
    void praise(engine::Ref* sender);
    void moregame(engine::Ref* sender);
};

}  // namespace game
