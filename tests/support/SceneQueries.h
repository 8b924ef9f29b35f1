// What tests and benchmarks look for in the running scene: its menu items and
// where on the screen a node is.
#pragma once

#include <vector>

#include "engine/base/Types.h"

namespace engine {
class MenuItem;
class Node;
}  // namespace engine

namespace testsupport {

// Every menu item under `node`, in drawing order, whether it can be pressed
// now or not.
void collectItems(engine::Node* node, std::vector<engine::MenuItem*>& out);
// The items a person could press now: enabled, and with every node on the
// way to them visible.
void collectPressableItems(engine::Node* node, std::vector<engine::MenuItem*>& out);
// The centre of the node's box, in design coordinates.
engine::Vec2 centreOf(const engine::Node* node);

}  // namespace testsupport
