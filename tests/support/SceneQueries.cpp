/*
 * Walks the node tree depth first, parents before children, appending matches to the caller's list
 * without clearing it.
 */
#include "tests/support/SceneQueries.h"

#include "engine/scene/Menu.h"
#include "engine/scene/Node.h"

namespace testsupport {

void collectItems(engine::Node* node, std::vector<engine::MenuItem*>& out) {
    if (auto* item = dynamic_cast<engine::MenuItem*>(node)) out.push_back(item);
    for (engine::Node* child : node->getChildren()) collectItems(child, out);
}

void collectPressableItems(engine::Node* node, std::vector<engine::MenuItem*>& out) {
    // A hidden node rules out its whole subtree.
    if (!node->isVisible()) return;
    if (auto* item = dynamic_cast<engine::MenuItem*>(node)) {
        if (item->isEnabled()) out.push_back(item);
        // Unlike collectItems, nothing below an item is searched, even when it is disabled.
        return;
    }
    for (engine::Node* child : node->getChildren()) collectPressableItems(child, out);
}

engine::Vec2 centreOf(const engine::Node* node) {
    engine::Rect box = node->boundingBoxInWorld();
    // An x origin of 10 and width of 40 give 30.
    return {box.origin.x + box.size.width / 2, box.origin.y + box.size.height / 2};
}

}  // namespace testsupport
