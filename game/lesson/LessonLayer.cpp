/*
 * Runs one song's lesson from its SongTable, as guided play or as a self-playing demonstration.
 * init builds the screen through background, buildKeyboard and firstSpectrum. A key press then
 * goes through kKeyHandlers to pressKey, which advances guidedIndex, while hearSong starts timers
 * whose autoPlay steps advance demoIndex and draw through autoSwitch. Both modes share the pages,
 * balls and keys, so hearSong clears the guided marks and disables the keys first. Note numbers
 * count from 0, and the index arithmetic leans on the rules in songTableHolds.
 */
#include "game/lesson/LessonLayer.h"

#include <string>

#include "engine/base/Log.h"
#include "engine/runtime/Director.h"
#include "engine/scene/Label.h"
#include "engine/scene/Sprite.h"
#include "engine/ui/LayoutReader.h"
#include "game/app/Navigation.h"
#include "game/keyboard/Keyboard.h"

namespace game {
namespace {

constexpr const char* kBallNormal = "note/ball_g.png";
constexpr const char* kBallLit = "note/ball_y.png";
constexpr const char* kHearPicture = "button/hear.png";
constexpr engine::Color4B kSharpLabelOutline{40, 28, 20, 255};

std::string ballName(int number) { return "Image_" + std::to_string(number); }

}  // namespace

// The order must match PianoKey, because background picks an entry with keyIndex(key); a swapped
// pair would make one key sound and count as the other.
const std::array<void (LessonLayer::*)(engine::Ref*), kPianoKeyCount> LessonLayer::kKeyHandlers = {
    &LessonLayer::doCallback,  &LessonLayer::reCallback,  &LessonLayer::miCallback, &LessonLayer::faCallback,
    &LessonLayer::solCallback, &LessonLayer::laCallback,  &LessonLayer::siCallback, &LessonLayer::do2Callback,
    &LessonLayer::blackFirst,  &LessonLayer::blackSecond, &LessonLayer::blackThird, &LessonLayer::blackFouth,
    &LessonLayer::blackFifth,
};

bool LessonLayer::init() {
    if (!initScreen()) return false;
    guidedIndex = 0;
    demoIndex = 0;
    demoPlaying = false;
    background();
    return true;
}

void LessonLayer::background() {
    const float W = visibleSize.width, H = visibleSize.height;
    engine::Sprite* bg = engine::Sprite::create("note/bg.jpg");
    bg->setPosition(W / 2, H / 2);
    addChild(bg, 0);

    const bool strip = song_.backdrop == Backdrop::ScoreStrip;
    KeyboardDesc desc;
    desc.layout = strip ? KeyboardLayout::LessonScoreStrip : KeyboardLayout::Lesson;
    desc.visible = visibleSize;
    desc.onKey = [this](PianoKey key, engine::Ref* sender) { (this->*kKeyHandlers[keyIndex(key)])(sender); };
    // The first note's key starts lit, matching the ball that firstSpectrum lights. The test is
    // needed because front() on an empty span is undefined.
    if (!song_.notes.empty()) desc.litKey = song_.notes.front();
    desc.afterPanel = [this, strip, W, H] {
        if (strip) {
            engine::Sprite* scoreStrip = engine::Sprite::create("note/note_bg.png");
            scoreStrip->setPosition(W / 2, H - scoreStrip->getContentSize().height / 2);
            addChild(scoreStrip, 0);
        }
        if (song_.sharpLabel) {
            engine::Label* label = engine::Label::createWithSystemFont("A#", "arial", 27);
            // White alone vanishes into the white star of the lit key; a dark
            // rim keeps it readable there and on the black key.
            label->setOutline(kSharpLabelOutline, 1.5f);
            label->setPosition(W / 2 + 230, H / 2 - 2 * label->getContentSize().height);
            addChild(label, 1);
        }
    };
    desc.buttons = {
        {"button/songs.png", "button/songsS.png", 2, 0, 0, 40, 1.5f, [this](engine::Ref* s) { songs(s); }},
        {kHearPicture, "button/play.png", 5, 0, -40, 40, 1.5f, [this](engine::Ref* s) { hearSong(s); }},
        {"button/freeplay.png", "button/freeplayS.png", 7, 0, 30, 40, 1.5f, [this](engine::Ref* s) { freePlay(s); }},
    };
    Keyboard kb = buildKeyboard(this, desc);
    // lightKey and disableKey work on this copy of the pointers, so it has to be filled before a
    // key is pressed or the demonstration starts.
    keys = kb.keys;
    firstSpectrum();
}

void LessonLayer::firstSpectrum() {
    const float W = visibleSize.width, H = visibleSize.height;
    engine::Label* title = engine::Label::createWithSystemFont(song_.title, "arial", 30);
    title->setPosition(W / 2, H - title->getContentSize().height - 25);
    addChild(title, 1);

    pages.clear();
    for (const PageRow& desc : song_.pages) {
        engine::ui::Widget* page = engine::ui::LayoutReader::widgetFromFile(desc.layoutFile);
        // An empty widget takes the failed page's slot, so pages[p] still belongs to
        // song_.pages[p] and later page numbers do not shift.
        if (!page) {
            // The reader has said why; the lesson still plays to its end
            // without this page of its score.
            pages.push_back(engine::ui::Widget::create());
            continue;
        }
        for (int n = desc.firstBall; n <= desc.lastBall; ++n) {
            if (!dynamic_cast<engine::ui::ImageView*>(page->getChildByName(ballName(n)))) {
                // Once per run, however often the lesson opens.
                engine::Director::instance().assets().logOnce(
                    "lesson", std::string("\"") + desc.layoutFile + "\" has no ball \"" + ballName(n) + "\"");
            }
        }
        pages.push_back(page);
    }
    // Placing waits for a second loop because placedByPage may name a page further on, whose
    // height is known only once it is loaded. With H = 640 and a placing page 200 high, y is 440.
    for (std::size_t p = 0; p < pages.size(); ++p) {
        const PageRow& desc = song_.pages[p];
        float h = pages[static_cast<std::size_t>(desc.placedByPage)]->getContentSize().height;
        pages[p]->setPosition(0, H - h);
        addChild(pages[p], 0);
        if (p > 0) pages[p]->setVisible(false);
    }
    if (auto* first = ball(0)) first->loadTexture(kBallLit);
}

// Segment bounds are inclusive at both ends; a note outside them all gives -1.
int LessonLayer::pageOf(int i) const {
    for (const ScoreSegment& s : song_.score) {
        if (i >= s.firstNote && i <= s.lastNote) return s.page;
    }
    return -1;
}

// Turns a note into a widget by its segment: with firstNote 10, lastNote 19, page 1 and ballOffset
// 10, note 12 is "Image_2" on pages[1]. A missing child or one of another type gives nullptr, so
// callers must test the result.
engine::ui::ImageView* LessonLayer::ball(int i) const {
    for (const ScoreSegment& s : song_.score) {
        if (i < s.firstNote || i > s.lastNote) continue;
        if (s.page < 0 || static_cast<std::size_t>(s.page) >= pages.size()) return nullptr;
        return dynamic_cast<engine::ui::ImageView*>(
            pages[static_cast<std::size_t>(s.page)]->getChildByName(ballName(i - s.ballOffset)));
    }
    return nullptr;
}

int LessonLayer::shownPage() const {
    for (std::size_t p = 0; p < pages.size(); ++p) {
        if (pages[p]->isVisible()) return static_cast<int>(p);
    }
    return -1;
}

// A ball that cannot be found is passed over, which lets a song play on when part of its score did
// not load.
void LessonLayer::setBall(int i, bool lit) {
    if (auto* b = ball(i)) b->loadTexture(lit ? kBallLit : kBallNormal);
}

// Exactly the page with this number is shown; -1 matches none and hides them all.
void LessonLayer::showPage(int page) {
    for (std::size_t p = 0; p < pages.size(); ++p) pages[p]->setVisible(static_cast<int>(p) == page);
}

void LessonLayer::lightKey(PianoKey key, bool lit) { setKeyLit(keys[keyIndex(key)], key, lit); }

void LessonLayer::pressKey(PianoKey key) {
    // The note first: the last one builds the next screen (some 20 ms),
    // and its sound would wait behind it.
    playKeySound(key);
    const int i = guidedIndex;
    // Only the expected key moves the song on; another key just sounds. After the last note
    // guidedIndex equals noteCount(), so further presses fail the range test and do not navigate
    // again.
    if (i >= 0 && i < noteCount() && song_.notes[static_cast<std::size_t>(i)] == key) {
        // Unlighting comes before lighting the next key: when a note repeats, both calls concern
        // the same key, and the reverse order would leave it dark.
        lightKey(key, false);
        // songTableHolds makes finish the last note, so note i + 1 exists throughout this branch.
        if (i != song_.finish) {
            setBall(i, false);
            setBall(i + 1, true);
            if (pageOf(i + 1) != pageOf(i)) showPage(pageOf(i + 1));
            lightKey(song_.notes[static_cast<std::size_t>(i + 1)], true);
        } else {
            // The last ball stays lit while the screen fades out.
            navigate(Route::LessonFinished);
        }
        guidedIndex = i + 1;
    }
}

void LessonLayer::songs(engine::Ref*) { navigate(Route::LessonSongs); }

void LessonLayer::freePlay(engine::Ref*) { navigate(Route::LessonFree); }

// Works as a toggle on demoPlaying. Starting wipes what guided play left on the screen and then
// sets a timer; stopping leaves through changeScreen, and demoIndex is not rewound here but in
// init.
void LessonLayer::hearSong(engine::Ref* sender) {
    auto* button = dynamic_cast<engine::MenuItem*>(sender);
    playClick();
    if (demoPlaying) {
        if (button) button->setNormalImage(engine::Sprite::create(kHearPicture));
        demoPlaying = false;
        // Cuts the note that was sounding, and the click just started.
        engine::Director::instance().audio().pauseAllEffects();
        changeScreen(Route::LessonHearStop, screen());
        return;
    }
    if (button) button->setNormalImage(engine::Sprite::create(song_.demoButtonPicture));
    demoPlaying = true;
    for (const PianoKeyInfo& info : kPianoKeys) {
        if (!info.black) lightKey(info.key, false);
    }
    if (song_.demoStartUnlightsBlackFifth) lightKey(PianoKey::BlackFifth, false);
    // Guided play may have turned the page, and the demonstration begins at note 0, which is on
    // the first page.
    showPage(0);
    for (std::size_t p = 0; p < pages.size(); ++p) {
        const PageRow& desc = song_.pages[p];
        for (int n = desc.firstBall; n <= desc.lastBall; ++n) {
            if (auto* b = dynamic_cast<engine::ui::ImageView*>(pages[p]->getChildByName(ballName(n)))) {
                b->loadTexture(kBallNormal);
            }
        }
    }
    // Guided play lights the same keys and balls as the demonstration, so the keys are switched
    // off before the first step.
    disableKey();
    if (song_.demoStart.kind == DemoStart::Kind::Repeating) {
        startSteps(song_.demoStart.period);
    } else {
        startRest(song_.demoStart.handler, song_.demoStart.delay);
    }
}

void LessonLayer::disableKey() {
    for (engine::MenuItem* key : keys) {
        if (key) key->setEnabled(false);
    }
}

void LessonLayer::startSteps(float period) {
    schedule(
        "autoPlay", [this](float dt) { autoPlay(dt); }, period);
}

// The pause is followed by a full step period, because the handler merely restarts the step timer:
// a delay of 1.0 with a stagePeriod of 0.6 brings the next note after 1.6 seconds.
void LessonLayer::startRest(RestHandler handler, float delay) {
    if (handler == RestHandler::Stage) {
        scheduleOnce(
            "Stage", [this](float dt) { Stage(dt); }, delay);
    } else {
        scheduleOnce(
            "speadStage", [this](float dt) { speadStage(dt); }, delay);
    }
}

void LessonLayer::Stage(float) { startSteps(song_.stagePeriod); }

void LessonLayer::speadStage(float) { startSteps(song_.speadStagePeriod); }

// One timer step plays one note. demoIndex is raised first, so below it counts the steps taken,
// while i is the note played in this step.
void LessonLayer::autoPlay(float) {
    const int i = demoIndex;
    demoIndex = i + 1;
    autoSwitch(i);
    for (const DemoRest& rest : song_.demoRests) {
        // A rest with index 4 therefore falls after note 3, the fourth one. The step timer must
        // stop here, or notes would go on during the pause.
        if (rest.index == demoIndex) {
            unschedule("autoPlay");
            startRest(rest.handler, rest.pause);
            break;
        }
    }
    // demoEnd may be one more than the number of notes. The extra step then plays nothing, as
    // autoSwitch returns at once, and gives the last note one more period before the screen
    // changes.
    if (demoIndex == song_.demoEnd) {
        unschedule("autoPlay");
        // The note just played goes on sounding over the new screen.
        changeScreen(Route::LessonDemoEnd, screen());
    }
}

void LessonLayer::autoSwitch(int i) {
    if (i < 0 || i >= noteCount()) return;
    const PianoKey key = song_.notes[static_cast<std::size_t>(i)];
    if (i > 0) {
        const PianoKey before = song_.notes[static_cast<std::size_t>(i - 1)];
        // With demoEarlySegmentStart 10, the page of note 10 already appears while note 9 plays,
        // and the step for note 10 finds it shown and turns nothing.
        int page = (i + 1 == song_.demoEarlySegmentStart) ? pageOf(i + 1) : pageOf(i);
        if (page != shownPage()) showPage(page);
        if (i != song_.demoTurnKeepsBallAt) setBall(i - 1, false);
        setBall(i, true);
        // A repeated note keeps its key lit as it is.
        if (before != key) {
            lightKey(before, false);
            lightKey(key, true);
        }
    } else {
        // There is no earlier note to unlight here.
        setBall(0, true);
        lightKey(key, true);
    }
    playKeySound(key);
}

}  // namespace game
