// The free piano: every key simply sounds its note.
#pragma once

#include <array>

#include "game/app/Screen.h"
#include "game/keyboard/PianoKey.h"

namespace game {

// Each note handler has the same signature, so kKeyHandlers can hold them all and the keyboard can
// choose one by key; the sender is ignored. No note is remembered between presses, so keys may
// come in any order and repeat freely.
class CFreePlay : public ScreenLayer {
public:
    static engine::Scene* createScene();
    bool init() override;
    Screen screen() const override { return Screen::FreePlay; }

    void background();
    // init calls this after background; it registers the listener that passes released keys to
    // keyReleased.
    void keyboardEvent();
    void keyReleased(int keyCode);
    void anotherSong(engine::Ref* sender);

    void doCallback(engine::Ref*) { play(PianoKey::Do); }
    void reCallback(engine::Ref*) { play(PianoKey::Re); }
    void miCallback(engine::Ref*) { play(PianoKey::Mi); }
    void faCallback(engine::Ref*) { play(PianoKey::Fa); }
    void solCallback(engine::Ref*) { play(PianoKey::Sol); }
    void laCallback(engine::Ref*) { play(PianoKey::La); }
    void siCallback(engine::Ref*) { play(PianoKey::Si); }
    void do2Callback(engine::Ref*) { play(PianoKey::Do2); }
    void blackFirst(engine::Ref*) { play(PianoKey::BlackFirst); }
    void blackSecond(engine::Ref*) { play(PianoKey::BlackSecond); }
    void blackThird(engine::Ref*) { play(PianoKey::BlackThird); }
    void blackFouth(engine::Ref*) { play(PianoKey::BlackFouth); }
    void blackFifth(engine::Ref*) { play(PianoKey::BlackFifth); }

private:
    // The key handlers in PianoKey order: the keyboard's keys call these.
    static const std::array<void (CFreePlay::*)(engine::Ref*), kPianoKeyCount> kKeyHandlers;
    // The single place where this screen makes a sound, so a change here reaches all the note
    // handlers.
    void play(PianoKey key);
};

}  // namespace game
