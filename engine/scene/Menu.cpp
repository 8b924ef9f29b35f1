/*
 * Turns touches and key presses into button callbacks. A touch runs from began through moved to
 * ended or cancelled, and the menu swaps its highlighted item as the finger slides. Key presses
 * take a separate route, pressItem then releaseItem, which counts holds on the item and leaves the
 * tracked touch alone. Both routes run the callback through activate, and both update the picture
 * through showPictures, which combines the highlight with the hold count.
 */
#include "engine/scene/Menu.h"

#include <algorithm>

#include "engine/audio/SoundEffectPlayer.h"
#include "engine/runtime/Director.h"

namespace engine {

MenuItem* MenuItem::create(Sprite* normal, Sprite* selected, Callback callback) {
    return makeRef<MenuItem>(normal, selected, std::move(callback));
}

MenuItem* MenuItem::create(const std::string& normalFile, const std::string& selectedFile, Callback callback) {
    return create(Sprite::create(normalFile), Sprite::create(selectedFile), std::move(callback));
}

// Fails without a normal picture, since the item takes its size from it. The selected picture is
// optional; without one the normal picture stays visible in every state.
bool MenuItem::init(Sprite* normal, Sprite* selected, Callback callback) {
    if (!normal) return false;
    callback_ = std::move(callback);
    setNormalImage(normal);
    if (selected) {
        selected_ = selected;
        selected_->setAnchorPoint({0, 0});
        selected_->setPosition(0, 0);
        addChild(selected_);
    }
    showPictures();
    return true;
}

// Null or the current picture changes nothing. Anchor and position at zero put the picture's lower
// left corner on the item's, so the touch area computed from the content size covers the picture.
void MenuItem::setNormalImage(Sprite* image) {
    if (!image || image == normal_) return;
    if (normal_) removeChild(normal_);
    normal_ = image;
    normal_->setAnchorPoint({0, 0});
    normal_->setPosition(0, 0);
    // The normal picture lies under the selected one.
    addChild(normal_, -1);
    setContentSize(normal_->getContentSize());
    showPictures();
}

// The highlight and the holds are independent reasons to show the selected picture. With the
// highlight off and two holds, the first letGo leaves one hold and the picture stays; the second
// brings the normal one back.
void MenuItem::showPictures() {
    bool showSelected = (selectedState_ || holds_ > 0) && selected_ != nullptr;
    if (normal_) normal_->setVisible(!showSelected);
    if (selected_) selected_->setVisible(showSelected);
}

void MenuItem::setEnabled(bool enabled) {
    enabled_ = enabled;
    if (!enabled) {
        selectedState_ = false;
        holds_ = 0;
    }
    showPictures();
}

void MenuItem::selected() {
    selectedState_ = true;
    showPictures();
}

void MenuItem::unselected() {
    selectedState_ = false;
    showPictures();
}

void MenuItem::hold() {
    ++holds_;
    showPictures();
}

void MenuItem::letGo() {
    // A key that went down before this screen came up has nothing to let go.
    if (holds_ == 0) return;
    --holds_;
    showPictures();
}

void MenuItem::activate() {
    if (!enabled_ || !callback_) return;
    // The callback may replace the scene; keep this item alive through it.
    RefPtr<MenuItem> keep(this);
    // Runs a local copy, so the function being executed does not depend on the member staying
    // unchanged meanwhile.
    Callback callback = callback_;
    callback(this);
}

Menu* Menu::create() { return makeRef<Menu>(); }

Menu* Menu::createWithItems(const std::vector<MenuItem*>& items) { return makeRef<Menu>(items); }

bool Menu::init() {
    setIgnoreAnchorPointForPosition(true);
    setAnchorPoint({0, 0});
    setContentSize(Director::instance().getVisibleSize());
    return true;
}

bool Menu::init(const std::vector<MenuItem*>& items) {
    if (!init()) return false;
    for (MenuItem* item : items) addChild(item);
    return true;
}

MenuItem* Menu::itemAt(Vec2 point) const {
    const auto& kids = getChildren();
    // Children are sorted from bottom to top, so walking backwards meets the topmost item first.
    // Children that are not menu items are passed over.
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
        auto* item = dynamic_cast<MenuItem*>(*it);
        if (!item || !item->isVisible() || !item->isEnabled()) continue;
        if (item->boundingBoxInWorld().contains(point)) return item;
    }
    return nullptr;
}

bool Menu::shownAndEnabled() const {
    if (!enabled_ || !isVisible()) return false;
    // A node's own flag says nothing about its ancestors, so a menu inside a hidden parent is
    // found only by walking up.
    for (const Node* p = getParent(); p; p = p->getParent()) {
        if (!p->isVisible()) return false;
    }
    return true;
}

bool Menu::pressItem(MenuItem* item, float gain) {
    if (!item || !isRunning() || !shownAndEnabled()) return false;
    const auto& kids = getChildren();
    // Compares pointers only, so the item is not dereferenced before it is known to be a child of
    // this menu.
    if (std::find(kids.begin(), kids.end(), item) == kids.end()) return false;
    if (!item->isVisible() || !item->isEnabled()) return false;
    RefPtr<Menu> keep(this);
    // Held before it acts, so that if the callback disables the item, setEnabled clears this hold
    // too and the later letGo finds zero.
    item->hold();
    SoundEffectPlayer::StrengthScope strength(Director::instance().audio(), gain);
    item->activate();
    return true;
}

void Menu::releaseItem(MenuItem* item) {
    if (!item) return;
    const auto& kids = getChildren();
    if (std::find(kids.begin(), kids.end(), item) == kids.end()) return;
    item->letGo();
}

bool Menu::onTouchBegan(int touchId, Vec2 point) {
    if (tracking_ || !shownAndEnabled()) return false;
    MenuItem* item = itemAt(point);
    if (!item) return false;
    tracking_ = true;
    touchId_ = touchId;
    selectedItem_ = item;
    item->selected();
    return true;
}

// Sliding off every item leaves no selected item but keeps the touch tracked, so sliding back
// highlights again.
void Menu::onTouchMoved(int touchId, Vec2 point) {
    if (!tracking_ || touchId != touchId_) return;
    MenuItem* item = itemAt(point);
    if (item == selectedItem_) return;
    if (selectedItem_) selectedItem_->unselected();
    selectedItem_ = item;
    if (selectedItem_) selectedItem_->selected();
}

void Menu::onTouchEnded(int touchId, Vec2 point) {
    if (!tracking_ || touchId != touchId_) return;
    // The release counts where the finger is lifted.
    onTouchMoved(touchId, point);
    RefPtr<Menu> keep(this);
    MenuItem* item = selectedItem_;
    // Tracking is cleared before the callback runs. If the callback removes this menu, onExit then
    // finds no touch to cancel.
    tracking_ = false;
    touchId_ = -1;
    selectedItem_ = nullptr;
    if (item) {
        item->unselected();
        item->activate();
    }
}

void Menu::onTouchCancelled(int touchId) {
    if (!tracking_ || touchId != touchId_) return;
    if (selectedItem_) selectedItem_->unselected();
    tracking_ = false;
    touchId_ = -1;
    selectedItem_ = nullptr;
}

void Menu::onExit() {
    // Passing the menu's own touch id always matches, so a touch in progress is dropped without
    // activating anything.
    onTouchCancelled(touchId_);
    Node::onExit();
}

}  // namespace engine
