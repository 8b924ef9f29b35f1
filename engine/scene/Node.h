// The scene graph's node: position, size, scale, visibility, z-order, tint
// and opacity, children kept in drawing order, timers bound to the node.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/backend/Backend.h"
#include "engine/base/Ref.h"
#include "engine/base/Types.h"

namespace engine {

// Maps a node's own coordinates (origin at its lower left) to the design
// area: p' = offset + scale * p. The engine has no rotation.
struct Transform {
    float tx = 0, ty = 0, sx = 1, sy = 1;
    Vec2 apply(Vec2 p) const { return {tx + sx * p.x, ty + sy * p.y}; }
};

class Node;

// Collects the draw list of one frame.
struct DrawContext {
    std::vector<DrawItem>* items = nullptr;
    float opacity = 1;    // of everything above the node being drawn
    bool visible = true;  // false inside a hidden subtree
    int fadeLayer = 0;    // see DrawItem
    float layerOpacity = 1;
};

class Node : public Ref {
public:
    Node();
    static Node* create();
    virtual bool init() { return true; }

    // Placement. The position names where the anchor point sits in the
    // parent's coordinates; the default anchor is the centre.
    void setPosition(Vec2 p) { change(position_, p); }
    void setPosition(float x, float y) { change(position_, Vec2{x, y}); }
    Vec2 getPosition() const { return position_; }
    void setAnchorPoint(Vec2 a) { change(anchor_, a); }
    Vec2 getAnchorPoint() const { return anchor_; }
    // Scenes, layers and menus place their lower left corner at the position.
    void setIgnoreAnchorPointForPosition(bool ignore) { change(ignoreAnchor_, ignore); }
    void setContentSize(Size s) { change(contentSize_, s); }
    Size getContentSize() const { return contentSize_; }
    void setScale(float s) {
        change(scaleX_, s);
        change(scaleY_, s);
    }
    void setScaleX(float s) { change(scaleX_, s); }
    void setScaleY(float s) { change(scaleY_, s); }
    float getScaleX() const { return scaleX_; }
    float getScaleY() const { return scaleY_; }
    void setVisible(bool v) { change(visible_, v); }
    bool isVisible() const { return visible_; }
    void setColor(Color3B c) { change(tint_, c); }
    Color3B getColor() const { return tint_; }
    // 0 (transparent) to 255 (opaque); multiplies down the tree.
    void setOpacity(std::uint8_t o) { change(opacity_, o); }
    std::uint8_t getOpacity() const { return opacity_; }
    void setName(std::string n) { name_ = std::move(n); }
    const std::string& getName() const { return name_; }
    void setTag(int t) { tag_ = t; }
    int getTag() const { return tag_; }

    // Children. A parent retains each child; equal z keeps the order of
    // adding (later on top).
    void addChild(Node* child, int z = 0);
    void addChild(Node* child, int z, const std::string& name);
    void removeChild(Node* child);
    void removeFromParent();
    void removeAllChildren();
    // A direct child by name, or nullptr.
    Node* getChildByName(const std::string& name) const;
    const std::vector<Node*>& getChildren() const { return children_; }
    Node* getParent() const { return parent_; }
    int getLocalZOrder() const { return z_; }
    void setLocalZOrder(int z);

    // Lifecycle. A node is running while it is part of the running scene.
    virtual void onEnter();
    virtual void onExit();
    // Stops the node's timers and listeners, and those of its children.
    virtual void cleanup();
    bool isRunning() const { return running_; }

    // Counts every change to what a running scene shows (a picture,
    // placement, scale, visibility, colour or order): the director draws a
    // frame only when it moved since the last one.
    static std::uint64_t pictureRevision();

    // Timers, keyed by name per node. A repeating timer first fires one
    // interval after it is started; a one-shot fires once after its delay.
    void schedule(const std::string& key, std::function<void(float)> handler, float interval);
    void scheduleOnce(const std::string& key, std::function<void(float)> handler, float delay);
    void unschedule(const std::string& key);
    bool isScheduled(const std::string& key) const;

    // Geometry in the design area.
    Transform nodeToWorld() const;
    Rect boundingBoxInWorld() const;

    // Appends this node and its visible subtree to the draw list.
    void visit(DrawContext& ctx, const Transform& parentToWorld);

protected:
    ~Node() override;
    // Draws the node itself (children are drawn by visit).
    virtual void draw(DrawContext&, const Transform&, float) {}
    // Adds one textured quad covering `local` (in the node's coordinates),
    // tinted with the node's colour.
    void addQuad(DrawContext& ctx, const Transform& world, float opacity, TextureId texture, const std::string& picture,
                 Rect local, Color3B tint) const;
    Transform localToParent() const;
    // Called by every change to what the node shows; counts only for nodes
    // on screen (a scene being built is drawn whole when it enters).
    void pictureChanged() const;
    template <typename T>
    void change(T& field, const T& value) {
        if (field == value) return;
        field = value;
        pictureChanged();
    }

private:
    void insertChild(Node* child, int z);
    void sortChildren();

    Vec2 position_;
    Vec2 anchor_{0.5f, 0.5f};
    bool ignoreAnchor_ = false;
    Size contentSize_;
    float scaleX_ = 1, scaleY_ = 1;
    bool visible_ = true;
    Color3B tint_;
    std::uint8_t opacity_ = 255;
    std::string name_;
    int tag_ = -1;
    int z_ = 0;
    std::uint64_t arrival_ = 0;
    bool running_ = false;
    Node* parent_ = nullptr;
    std::vector<Node*> children_;
};

}  // namespace engine
