#include "game/app/AppLifecycle.h"

#include <string>
#include <vector>

#include "engine/base/Log.h"
#include "engine/runtime/Director.h"
#include "game/keyboard/PianoKey.h"
#include "game/screens/CMenuLayer.h"

namespace game {

bool AppLifecycle::applicationDidFinishLaunching() {
    engine::Director& director = engine::Director::instance();
    engine::GLView* view = director.getOpenGLView();
    if (!view) {
        view = engine::GLView::createWithName("My Game");
        director.setOpenGLView(view);
    }
    view->setDesignResolutionSize(kDesignWidth, kDesignHeight, engine::ResolutionPolicy::ExactFit);
    // Either of the two fonts the game ships draws the other's texts when
    // one is damaged, so no button loses its words.
    director.textureCache().setFallbackFonts({"fonts/Marker Felt.ttf", "fonts/arial.ttf"});
    director.runWithScene(CMenuLayer::createScene());
    // Decoding an MP3 takes about 4 ms: done one a frame from the first
    // frame on, no first press of a key or button waits for it.
    std::vector<std::string> sounds{kClickSound};
    for (const PianoKeyInfo& key : kPianoKeys) sounds.emplace_back(key.sound);
    // Listening through a microphone tells the game's own notes by their
    // pitch: note n of the octave is MIDI 60 + n.
    for (std::size_t note = 0; note < kKeyOfNote.size(); ++note) {
        director.audio().setPitchOf(keyInfo(kKeyOfNote[note]).sound, 60 + static_cast<int>(note));
    }
    director.audio().preloadOverFrames(sounds);
    return true;
}

void AppLifecycle::applicationDidEnterBackground() { engine::Director::instance().stopAnimation(); }

void AppLifecycle::applicationWillEnterForeground() { engine::Director::instance().startAnimation(); }

}  // namespace game

engine::Application* melkey_app_init(void*, void*) {
    engine::logDebug("main", "melkey_app_init");
    return new game::AppLifecycle();
}
