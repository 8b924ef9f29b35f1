// Menus of buttons that act when the finger is lifted over them.
//
// Touch rules: a menu follows one touch at a time; the last added item is
// tested first; hidden and disabled items are skipped; the item under the
// finger shows its selected picture and the highlight follows a sliding
// finger; the callback runs when the finger is lifted over an item, and
// lifting outside every item does nothing.
#pragma once

#include <functional>
#include <vector>

#include "engine/scene/Node.h"
#include "engine/scene/Sprite.h"

namespace engine {

class MenuItem : public Node {
public:
    using Callback = std::function<void(Ref* sender)>;

    // A button with a normal and a selected picture (no disabled picture: a
    // disabled item shows its normal one).
    static MenuItem* create(Sprite* normal, Sprite* selected, Callback callback);
    static MenuItem* create(const std::string& normalFile, const std::string& selectedFile, Callback callback);
    // The plain init() stays callable beside the ones that take arguments.
    using Node::init;
    bool init(Sprite* normal, Sprite* selected, Callback callback);

    // Replaces the normal picture; the item takes the new picture's size.
    void setNormalImage(Sprite* image);
    Sprite* getNormalImage() const { return normal_; }
    Sprite* getSelectedImage() const { return selected_; }

    void setEnabled(bool enabled);
    bool isEnabled() const { return enabled_; }
    bool isSelected() const { return selectedState_; }

    // Keys held by other sources than the touch (the computer keyboard, a
    // MIDI keyboard), counted, so the item shows its selected picture while
    // any holds it. Disabling the item lets every hold go.
    void hold();
    void letGo();
    int holds() const { return holds_; }

    virtual void selected();
    virtual void unselected();
    virtual void activate();

private:
    void showPictures();

    Sprite* normal_ = nullptr;    // child
    Sprite* selected_ = nullptr;  // child
    Callback callback_;
    bool enabled_ = true;
    bool selectedState_ = false;
    int holds_ = 0;
};

class Menu : public Node {
public:
    static Menu* create();
    static Menu* createWithItems(const std::vector<MenuItem*>& items);
    bool init() override;
    bool init(const std::vector<MenuItem*>& items);

    void setEnabled(bool enabled) { enabled_ = enabled; }
    bool isEnabled() const { return enabled_; }

    // Called by the event dispatcher with design coordinates. Began returns
    // true when this menu takes the touch.
    bool onTouchBegan(int touchId, Vec2 point);
    void onTouchMoved(int touchId, Vec2 point);
    void onTouchEnded(int touchId, Vec2 point);
    void onTouchCancelled(int touchId);

    // A press of one of this menu's items from a key that sounds when it goes
    // down: the item is held and acts at once, with its sounds at `gain`.
    // Refused, as a touch would be, when the menu, the item or a parent is
    // hidden or disabled. The touch being followed is left alone.
    bool pressItem(MenuItem* item, float gain);
    // The key of a press came up: the item is no longer held by it.
    void releaseItem(MenuItem* item);

    bool isTracking() const { return tracking_; }
    MenuItem* getSelectedItem() const { return selectedItem_; }

    void onExit() override;

private:
    MenuItem* itemAt(Vec2 point) const;
    bool shownAndEnabled() const;

    bool enabled_ = true;
    bool tracking_ = false;
    int touchId_ = -1;
    MenuItem* selectedItem_ = nullptr;  // a child of this menu, or nullptr
};

}  // namespace engine
