// A cross-fade from the outgoing scene to the incoming one.
#pragma once

#include "engine/scene/Scene.h"

namespace engine {

class TransitionCrossFade : public Scene {
public:
    static TransitionCrossFade* create(float duration, Scene* incoming);
    // The plain init() stays callable beside the ones that take arguments.
    using Scene::init;
    bool init(float duration, Scene* incoming);
    bool isTransition() const override { return true; }

    Scene* incoming() const { return in_.get(); }
    Scene* outgoing() const { return out_.get(); }
    float duration() const { return duration_; }

    // Called by the director when the transition becomes the running scene.
    void start(Scene* outgoing, double now);
    // Progress 0..1 at `now`.
    float progress(double now) const;
    bool finished(double now) const { return progress(now) >= 1.0f; }
    // The time the next draw shows.
    void setTime(double now) { now_ = now; }

    // Ends the fade: discards the outgoing scene and hands back the incoming
    // one (held by the pool until the caller retains it).
    Scene* finish();

    void onEnter() override;
    void onExit() override;
    void cleanup() override;

protected:
    void draw(DrawContext& ctx, const Transform& world, float opacity) override;

private:
    RefPtr<Scene> in_;
    RefPtr<Scene> out_;
    float duration_ = 0;
    double start_ = 0;
    double now_ = 0;
};

}  // namespace engine
