/*
 * Builds a piano keyboard on a layer from a description: the layout picks the draw order and
 * heights, and each picture's measured width sets its horizontal place. Presses reach the screen
 * through the description's callback, which nothing here pairs with a sound or a light; the screen
 * uses the returned item pointers and the separate light and sound functions for that.
 */
#include "game/keyboard/Keyboard.h"

#include "engine/runtime/Director.h"
#include "engine/scene/Sprite.h"

namespace game {
namespace {

using engine::MenuItem;
using engine::Sprite;

struct NoteName {
    const char* picture;
    // x = xPerWidth * w + xPerScreen * W + xOffset, w = the picture's width.
    float xPerWidth;
    float xPerScreen;
    float xOffset;
};

// With W = 960 and a picture 40 wide, "si" lands at -7 * 40 + 960 - 15 = 665, measured back from
// the right edge, while "do" lands at 2 * 40 = 80 whatever the screen width.
constexpr std::array<NoteName, 8> kNoteNames = {{
    {"note/note_do.png", 2, 0, 0},
    {"note/note_re.png", 5, 0, 0},
    {"note/note_mi.png", 7, 0, 15},
    {"note/note_fa.png", 11, 0, 22},
    {"note/note_sol.png", 12, 0, 0},
    {"note/note_la.png", 18, 0, 0},
    {"note/note_si.png", -7, 1, -15},
    {"note/note_do2.png", -2, 1, 0},
}};

constexpr const char* kPanel = "note/key_bg.png";

// Both lesson layouts share the same positions; only their z orders differ.
bool isLesson(KeyboardLayout layout) { return layout != KeyboardLayout::FreePiano; }

MenuItem* makeKey(const KeyboardDesc& desc, PianoKey key) {
    const PianoKeyInfo& info = keyInfo(key);
    // Copied into the handler, because a press can come long after the caller's description is
    // gone.
    auto onKey = desc.onKey;
    auto handler = [onKey, key](engine::Ref* sender) {
        if (onKey) onKey(key, sender);
    };
    if (key == PianoKey::BlackFirst && isLesson(desc.layout)) {
        // Held, this key shows a solid black silhouette of itself.
        Sprite* normal = Sprite::create(info.normalPicture);
        // A second sprite is needed: tinting a shared one would blacken the unpressed key too.
        Sprite* selected = Sprite::create(info.normalPicture);
        selected->setColor({0, 0, 0});
        return MenuItem::create(normal, selected, handler);
    }
    return MenuItem::create(info.normalPicture, info.selectedPicture, handler);
}

}  // namespace

KeyboardZOrders keyboardZOrders(KeyboardLayout layout) {
    switch (layout) {
        case KeyboardLayout::FreePiano: return {0, 0, 1};
        case KeyboardLayout::Lesson: return {1, 1, 2};
        case KeyboardLayout::LessonScoreStrip: return {0, 0, 1};
    }
    // Reached only by a value that is none of the enumerators.
    return {0, 0, 1};
}

void setKeyLit(MenuItem* item, PianoKey key, bool lit) {
    // A null item is ignored, so a caller may pass an unfilled slot of Keyboard::keys.
    if (!item) return;
    item->setNormalImage(Sprite::create(lit ? litPicture(key) : unlitPicture(key)));
}

void playKeySound(PianoKey key) {
    engine::Director::instance().audio().playEffect(keyInfo(key).sound, false, 1.0f, 0.0f, 1.0f);
}

Keyboard buildKeyboard(engine::Layer* layer, const KeyboardDesc& desc) {
    const float W = desc.visible.width;
    const float H = desc.visible.height;
    const bool lesson = isLesson(desc.layout);
    const KeyboardZOrders z = keyboardZOrders(desc.layout);
    Keyboard kb;

    Sprite* panel = Sprite::create(kPanel);
    float panelH = panel->getContentSize().height;
    panel->setPosition(W / 2, H / 2 - panelH / 2 + (lesson ? 50.f : 100.f));
    panel->setScale(1.5f);
    layer->addChild(panel, z.panel);
    if (desc.afterPanel) desc.afterPanel();

    std::vector<MenuItem*> items;
    for (const PianoKeyInfo& info : kPianoKeys) {
        MenuItem* item = makeKey(desc, info.key);
        engine::Size size = item->getContentSize();
        float x = info.xPerWidth * size.width + info.xOffset;
        float y = 0;
        if (info.black) {
            y = lesson ? H / 2 - 25 : H / 2 + 25;
        } else if (lesson) {
            // For H = 640 and a key 300 high this gives 320 - 150 + 50 = 220; the free piano's
            // fixed height below gives 286.5.
            y = H / 2 - size.height / 2 + 50;
        } else {
            // The free piano's white keys sit at a fixed height whatever their
            // picture, computed in double precision.
            y = static_cast<float>(static_cast<double>(H / 2) - 133.5 + 100);
        }
        item->setPosition(x, y);
        // The size was read before this swap, so the lit picture's own size cannot shift the key.
        if (desc.litKey && *desc.litKey == info.key) setKeyLit(item, info.key, true);
        kb.keys[keyIndex(info.key)] = item;
        items.push_back(item);
    }

    // Buttons follow the thirteen keys in the item list, so the keys keep their PianoKey order at
    // its front.
    for (const KeyboardButton& b : desc.buttons) {
        MenuItem* item = MenuItem::create(b.normalPicture, b.selectedPicture, b.handler);
        float w = item->getContentSize().width;
        item->setPosition(b.xPerWidth * w + b.xPerScreen * W + b.xOffset, b.y);
        item->setScale(b.scale);
        kb.buttons.push_back(item);
        items.push_back(item);
    }

    kb.menu = engine::Menu::createWithItems(items);
    // At the origin, the menu adds no offset to the item positions computed above.
    kb.menu->setPosition(0, 0);
    layer->addChild(kb.menu, z.menu);

    for (const NoteName& n : kNoteNames) {
        Sprite* name = Sprite::create(n.picture);
        float w = name->getContentSize().width;
        name->setPosition(n.xPerWidth * w + n.xPerScreen * W + n.xOffset, lesson ? H / 4 : H / 4 + 50);
        layer->addChild(name, z.noteNames);
    }
    return kb;
}

}  // namespace game
