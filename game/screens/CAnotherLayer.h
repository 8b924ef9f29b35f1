// The song-finished screen: another song, or the free piano.
#pragma once

#include "game/app/Screen.h"

namespace game {

class CAnotherLayer : public ScreenLayer {
public:
    static engine::Scene* createScene();
    bool init() override;
    Screen screen() const override { return Screen::Another; }

    void background();
    void anotherSong(engine::Ref* sender);
    void freePlay(engine::Ref* sender);
};

}  // namespace game
