/*
 * Keeps the tree of nodes and flattens it into a draw list. Adding a child retains it, stamps its
 * arrival and sorts it among its siblings; entering and leaving spread the running state through
 * the subtree. Drawing goes from parent to child in visit, which combines placement, opacity and
 * visibility, while draw overrides append their quads through addQuad. Changes on running nodes
 * advance one shared revision counter.
 */
#include "engine/scene/Node.h"

#include <algorithm>
#include <cmath>

#include "engine/runtime/Director.h"

namespace engine {
namespace {
// Shared by all nodes and only counted up, so a later addition gets a higher number whichever
// parent it joins.
std::uint64_t gArrival = 0;
std::uint64_t gPictureRevision = 0;
}  // namespace

std::uint64_t Node::pictureRevision() { return gPictureRevision; }

void Node::pictureChanged() const {
    if (running_) ++gPictureRevision;
}

Node::Node() = default;

Node::~Node() {
    // A node that dies without having been cleaned up still must not leave
    // timers or listeners pointing at it.
    if (Director::exists()) {
        Director::instance().scheduler().unscheduleAll(this);
        Director::instance().eventDispatcher().removeListenersFor(this);
    }
    for (Node* child : children_) {
        // Others may still hold a reference to the child, so its parent pointer is cleared before
        // this node's reference is given up.
        child->parent_ = nullptr;
        child->release();
    }
}

Node* Node::create() { return makeRef<Node>(); }

// A child that already has a parent is ignored; to move it, remove it from the old parent first.
void Node::addChild(Node* child, int z) {
    if (!child || child->parent_) return;
    insertChild(child, z);
}

void Node::addChild(Node* child, int z, const std::string& name) {
    if (!child || child->parent_) return;
    child->setName(name);
    insertChild(child, z);
}

void Node::insertChild(Node* child, int z) {
    child->retain();
    child->parent_ = this;
    child->z_ = z;
    child->arrival_ = ++gArrival;
    children_.push_back(child);
    sortChildren();
    pictureChanged();
    // Entered last, when the child is already linked and sorted. Under a parent that is not
    // running it waits for the parent's own onEnter.
    if (running_) child->onEnter();
}

void Node::sortChildren() {
    std::stable_sort(children_.begin(), children_.end(), [](const Node* a, const Node* b) {
        // Lower z comes first, then earlier arrival: z -1 with arrival 9 precedes z 0 with arrival
        // 3, which precedes z 0 with arrival 5.
        return a->z_ != b->z_ ? a->z_ < b->z_ : a->arrival_ < b->arrival_;
    });
}

void Node::setLocalZOrder(int z) {
    if (z == z_) return;
    z_ = z;
    pictureChanged();
    if (parent_) parent_->sortChildren();
}

// The child leaves the list first, but keeps its parent pointer until onExit and cleanup are done,
// so those handlers can still reach the parent.
void Node::removeChild(Node* child) {
    auto it = std::find(children_.begin(), children_.end(), child);
    if (it == children_.end()) return;
    children_.erase(it);
    pictureChanged();
    if (child->running_) child->onExit();
    child->cleanup();
    child->parent_ = nullptr;
    // The child may be in the middle of its own handler; the pool keeps it
    // alive until the end of the frame.
    child->autorelease();
}

void Node::removeFromParent() {
    if (parent_) parent_->removeChild(this);
}

void Node::removeAllChildren() {
    while (!children_.empty()) removeChild(children_.back());
}

Node* Node::getChildByName(const std::string& name) const {
    for (Node* child : children_) {
        if (child->name_ == name) return child;
    }
    return nullptr;
}

void Node::onEnter() {
    // Set before the children enter: a sibling added meanwhile is entered by insertChild and is
    // absent from the copy, so it enters just once.
    running_ = true;
    pictureChanged();
    // Copy: a child's onEnter may add siblings.
    std::vector<Node*> kids = children_;
    for (Node* child : kids) child->onEnter();
}

void Node::onExit() {
    std::vector<Node*> kids = children_;
    for (Node* child : kids) child->onExit();
    // Must come before the flag is cleared, because pictureChanged counts only while the node is
    // running.
    pictureChanged();
    running_ = false;
}

void Node::cleanup() {
    if (Director::exists()) {
        Director::instance().scheduler().unscheduleAll(this);
        Director::instance().eventDispatcher().removeListenersFor(this);
    }
    std::vector<Node*> kids = children_;
    for (Node* child : kids) child->cleanup();
}

void Node::schedule(const std::string& key, std::function<void(float)> handler, float interval) {
    Director::instance().scheduler().schedule(this, key, std::move(handler), interval, true);
}

void Node::scheduleOnce(const std::string& key, std::function<void(float)> handler, float delay) {
    Director::instance().scheduler().schedule(this, key, std::move(handler), delay, false);
}

void Node::unschedule(const std::string& key) { Director::instance().scheduler().unschedule(this, key); }

bool Node::isScheduled(const std::string& key) const { return Director::instance().scheduler().isScheduled(this, key); }

// Finds where the lower left corner lands. At position (100, 50) with size 40 by 20, a centred
// anchor and scale 2, the offset is 100 - 2 * 20 = 60 and 50 - 2 * 10 = 30.
Transform Node::localToParent() const {
    float ax = ignoreAnchor_ ? 0.f : anchor_.x * contentSize_.width;
    float ay = ignoreAnchor_ ? 0.f : anchor_.y * contentSize_.height;
    return Transform{position_.x - scaleX_ * ax, position_.y - scaleY_ * ay, scaleX_, scaleY_};
}

Transform Node::nodeToWorld() const {
    Transform t = localToParent();
    for (const Node* p = parent_; p; p = p->parent_) {
        Transform up = p->localToParent();
        // Applies the parent's mapping after the one gathered so far: an offset of 10 under a
        // parent with offset 5 and scale 2 becomes 5 + 2 * 10 = 25.
        t = Transform{up.tx + up.sx * t.tx, up.ty + up.sy * t.ty, up.sx * t.sx, up.sy * t.sy};
    }
    return t;
}

Rect Node::boundingBoxInWorld() const {
    Transform t = nodeToWorld();
    Vec2 a = t.apply({0, 0});
    Vec2 b = t.apply({contentSize_.width, contentSize_.height});
    // A negative scale swaps the corners. With width 40, offset 100 and scale -1 they lie at 100
    // and 60, giving origin 60 and width 40.
    return Rect{{std::min(a.x, b.x), std::min(a.y, b.y)}, {std::abs(b.x - a.x), std::abs(b.y - a.y)}};
}

void Node::addQuad(DrawContext& ctx, const Transform& world, float opacity, TextureId texture,
                   const std::string& picture, Rect local, Color3B tint) const {
    // Texture 0 means no picture, which is how an empty sprite adds nothing.
    if (!ctx.items || texture == 0) return;
    DrawItem item;
    item.texture = texture;
    item.picture = picture;
    item.centre = world.apply({local.origin.x + local.size.width / 2, local.origin.y + local.size.height / 2});
    // Unlike the bounding box, the size keeps the sign of the scale.
    item.size = {local.size.width * world.sx, local.size.height * world.sy};
    item.z = z_;
    item.visible = ctx.visible;
    item.opacity = opacity;
    item.tint = tint;
    item.fadeLayer = ctx.fadeLayer;
    item.layerOpacity = ctx.layerOpacity;
    ctx.items->push_back(std::move(item));
}

void Node::visit(DrawContext& ctx, const Transform& parentToWorld) {
    Transform local = localToParent();
    Transform world{parentToWorld.tx + parentToWorld.sx * local.tx, parentToWorld.ty + parentToWorld.sy * local.ty,
                    parentToWorld.sx * local.sx, parentToWorld.sy * local.sy};
    float opacity = ctx.opacity * static_cast<float>(opacity_) / 255.f;
    // Hidden subtrees stay in the record, marked hidden, so a test can tell
    // "hidden" from "missing"; backends skip them.
    bool savedVisible = ctx.visible;
    ctx.visible = ctx.visible && visible_;
    // The node draws before all its children, so even a child with negative z lies over its
    // parent's own picture.
    draw(ctx, world, opacity);
    float saved = ctx.opacity;
    ctx.opacity = opacity;
    for (Node* child : children_) child->visit(ctx, world);
    // Restored so that siblings visited next do not inherit this node's opacity or hidden state.
    ctx.opacity = saved;
    ctx.visible = savedVisible;
}

}  // namespace engine
