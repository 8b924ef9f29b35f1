/*
 * Acts as a scene that holds two others and blends them by elapsed time. The incoming scene is
 * given at init, the outgoing one and the start time by start(), and setTime() picks the moment
 * that draw() shows. finish() gives up both scenes, leaving the incoming one running.
 */
#include "engine/runtime/Transition.h"

#include <algorithm>

namespace engine {

TransitionCrossFade* TransitionCrossFade::create(float duration, Scene* incoming) {
    return makeRef<TransitionCrossFade>(duration, incoming);
}

bool TransitionCrossFade::init(float duration, Scene* incoming) {
    if (!incoming || !Scene::init()) return false;
    duration_ = duration;
    in_ = RefPtr<Scene>(incoming);
    return true;
}

void TransitionCrossFade::start(Scene* outgoing, double now) {
    out_ = RefPtr<Scene>(outgoing);
    start_ = now;
    now_ = now;
}

float TransitionCrossFade::progress(double now) const {
    // No duration counts as already finished, which also avoids dividing by zero. Otherwise a fade
    // of 0.5 begun at 10 stands at 0.4 when now is 10.2.
    if (duration_ <= 0) return 1.0f;
    return static_cast<float>(std::clamp((now - start_) / duration_, 0.0, 1.0));
}

void TransitionCrossFade::onEnter() {
    Scene::onEnter();
    // The outgoing scene is still running (its timers go on until it is
    // discarded); the incoming one starts now.
    if (in_) in_->onEnter();
}

void TransitionCrossFade::onExit() {
    Scene::onExit();
    if (in_ && in_->isRunning()) in_->onExit();
    if (out_ && out_->isRunning()) out_->onExit();
}

void TransitionCrossFade::cleanup() {
    Scene::cleanup();
    if (out_) out_->cleanup();
    if (in_) in_->cleanup();
}

Scene* TransitionCrossFade::finish() {
    // The outgoing scene is discarded now; the incoming one goes on running.
    if (out_) {
        if (out_->isRunning()) out_->onExit();
        out_->cleanup();
        // The extra reference passes to the autorelease pool, so the scene outlives the reset
        // below until the pool drains.
        out_->retain();
        out_->autorelease();
        out_.reset();
    }
    // The base version is called on purpose: this class's own onExit() would also stop the
    // incoming scene.
    Scene::onExit();
    Scene* in = in_.get();
    in->retain();
    in->autorelease();
    in_.reset();
    return in;
}

void TransitionCrossFade::draw(DrawContext& ctx, const Transform& world, float opacity) {
    float p = progress(now_);
    DrawContext saved = ctx;
    if (out_) {
        ctx.opacity = ctx.layerOpacity = opacity;
        ctx.fadeLayer = 1;
        out_->visit(ctx, world);
    }
    if (in_) {
        // Only the incoming scene is scaled by progress: at opacity 0.8 and half way it is drawn
        // at 0.4 over the outgoing scene's 0.8.
        ctx.opacity = ctx.layerOpacity = opacity * p;
        ctx.fadeLayer = 2;
        in_->visit(ctx, world);
    }
    ctx = saved;
}

}  // namespace engine
