// The lesson screen that all ten songs share: title, score pages, keyboard;
// guided play in the key handlers; the self-playing demonstration.
#pragma once

#include <array>
#include <vector>

#include "engine/scene/Menu.h"
#include "engine/ui/Widget.h"
#include "game/app/Navigation.h"
#include "game/app/Screen.h"
#include "game/keyboard/PianoKey.h"
#include "game/lesson/SongTable.h"

namespace game {

class LessonLayer : public ScreenLayer {
public:
    explicit LessonLayer(const SongTable& song) : song_(song) {}

    bool init() override;
    Screen screen() const override { return song_.screenClass; }
    const SongTable& song() const { return song_; }

    void background();
    void firstSpectrum();

    // Key handlers: guided play, then the key's sound.
    void doCallback(engine::Ref*) { pressKey(PianoKey::Do); }
    void reCallback(engine::Ref*) { pressKey(PianoKey::Re); }
    void miCallback(engine::Ref*) { pressKey(PianoKey::Mi); }
    void faCallback(engine::Ref*) { pressKey(PianoKey::Fa); }
    void solCallback(engine::Ref*) { pressKey(PianoKey::Sol); }
    void laCallback(engine::Ref*) { pressKey(PianoKey::La); }
    void siCallback(engine::Ref*) { pressKey(PianoKey::Si); }
    void do2Callback(engine::Ref*) { pressKey(PianoKey::Do2); }
    void blackFirst(engine::Ref*) { pressKey(PianoKey::BlackFirst); }
    void blackSecond(engine::Ref*) { pressKey(PianoKey::BlackSecond); }
    void blackThird(engine::Ref*) { pressKey(PianoKey::BlackThird); }
    void blackFouth(engine::Ref*) { pressKey(PianoKey::BlackFouth); }
    void blackFifth(engine::Ref*) { pressKey(PianoKey::BlackFifth); }

    void songs(engine::Ref* sender);
    void freePlay(engine::Ref* sender);
    void hearSong(engine::Ref* sender);
    void disableKey();
    void autoPlay(float elapsed);
    void autoSwitch(int i);
    void Stage(float elapsed);
    void speadStage(float elapsed);

    // Fields, in this order after the two every screen has.
    std::vector<engine::ui::Widget*> pages;                // not owned
    std::array<engine::MenuItem*, kPianoKeyCount> keys{};  // not owned
    int guidedIndex = 0;
    int demoIndex = 0;
    bool demoPlaying = false;

    // The ball widget that shows note i, or nullptr.
    engine::ui::ImageView* ball(int i) const;
    // Which page shows note i (0-based), or -1.
    int pageOf(int i) const;
    // The one page shown now (0-based), or -1.
    int shownPage() const;

private:
    // The key handlers in PianoKey order: the keyboard's keys call these.
    static const std::array<void (LessonLayer::*)(engine::Ref*), kPianoKeyCount> kKeyHandlers;
    void pressKey(PianoKey key);
    void setBall(int i, bool lit);
    void showPage(int page);
    void lightKey(PianoKey key, bool lit);
    void startSteps(float period);
    void startRest(RestHandler handler, float delay);
    int noteCount() const { return static_cast<int>(song_.notes.size()); }

    const SongTable& song_;
};

// The ten lesson classes: each is the lesson with its song's table.
template <typename Self, const SongTable& Song>
class LessonScreen : public LessonLayer {
public:
    LessonScreen() : LessonLayer(Song) {}
    static engine::Scene* createScene() { return createSceneOf<Self>(screenInfo(Song.screenClass).className); }
};

}  // namespace game
