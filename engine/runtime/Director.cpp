#include "engine/runtime/Director.h"

#include <cassert>
#include <cmath>
#include <limits>

#include "engine/base/Log.h"
#include "engine/runtime/Transition.h"

namespace engine {
namespace {
Director* gDirector = nullptr;
}

GLView* GLView::createWithName(const std::string& name) { return makeRef<GLView>(name); }

bool GLView::init(const std::string& name) {
    name_ = name;
    if (Director::exists()) {
        Backend& backend = Director::instance().backend();
        design_ = backend.designResolution();
        return backend.openWindow(name, static_cast<int>(design_.width), static_cast<int>(design_.height));
    }
    return true;
}

void GLView::setDesignResolutionSize(float width, float height, ResolutionPolicy policy) {
    design_ = {width, height};
    policy_ = policy;
    if (Director::exists()) Director::instance().backend().setDesignResolution(design_);
}

Director& Director::create(Backend& backend, std::string assetRoot) {
    assert(!gDirector);
    gDirector = new Director(backend, std::move(assetRoot));
    return *gDirector;
}

void Director::destroy() {
    delete gDirector;
    gDirector = nullptr;
}

bool Director::exists() { return gDirector != nullptr; }

Director& Director::instance() {
    assert(gDirector);
    return *gDirector;
}

Director::Director(Backend& backend, std::string assetRoot)
    : backend_(backend), assets_(std::move(assetRoot)), textures_(backend, assets_), audio_(backend, assets_, [this] {
          return SoundEffectPlayer::Due{toBackendTime(scheduler_.logicalTime()), scheduler_.inTimer()};
      }) {
    scheduler_.setTime(time());
}

Director::~Director() {
    // Scenes go first: their nodes unschedule themselves from this director.
    if (running_) {
        if (running_->isRunning()) running_->onExit();
        running_->cleanup();
    }
    running_.reset();
    pending_.reset();
    view_.reset();
    AutoreleasePool::current().drain();
}

void Director::setOpenGLView(GLView* view) { view_ = RefPtr<GLView>(view); }

Size Director::getVisibleSize() const { return view_ ? view_->getDesignResolutionSize() : backend_.designResolution(); }

double Director::time() const {
    double now = animating_ ? backend_.now() : stoppedAt_;
    return now - pausedTotal_;
}

double Director::nextTimerDue() const {
    if (!animating_) return std::numeric_limits<double>::infinity();
    const double due = scheduler_.nextDue();
    double at = toBackendTime(due);
    // Rounded up to the first backend time whose engine time has reached the
    // timer, so a loop woken then finds it due (on a virtual clock it would
    // otherwise wake again and again at the same moment).
    while (std::isfinite(at) && at - pausedTotal_ < due)
        at = std::nextafter(at, std::numeric_limits<double>::infinity());
    return at;
}

void Director::runWithScene(Scene* scene) {
    if (!scene) return;
    if (running_) {
        replaceScene(scene);
        return;
    }
    running_ = RefPtr<Scene>(scene);
    scene->onEnter();
}

void Director::replaceScene(Scene* scene) {
    if (!scene) return;
    if (isTransitionRunning() || pending_) {
        logDebug("director", "scene change dropped: another change is under way");
        return;
    }
    pending_ = RefPtr<Scene>(scene);
}

bool Director::isTransitionRunning() const { return running_ && running_->isTransition(); }

void Director::applyPendingScene() {
    if (!pending_) return;
    RefPtr<Scene> next = pending_;
    pending_.reset();
    RefPtr<Scene> old = running_;
    dispatcher_.cancelTouches();
    if (auto* fade = dynamic_cast<TransitionCrossFade*>(next.get())) {
        // The old scene goes on running (and its timers firing) under the fade
        // until the fade is over.
        fade->start(old.get(), scheduler_.logicalTime());
        running_ = next;
        fade->onEnter();
    } else {
        if (old) {
            old->onExit();
            old->cleanup();
        }
        running_ = next;
        next->onEnter();
    }
    // Released at the end of the frame, never inside its own code.
    if (old) {
        old->retain();
        old->autorelease();
    }
}

void Director::finishTransitionIfDone() {
    auto* fade = dynamic_cast<TransitionCrossFade*>(running_.get());
    if (!fade || !fade->finished(time())) return;
    RefPtr<Scene> keep = running_;
    Scene* in = fade->finish();
    running_ = RefPtr<Scene>(in);
    keep->retain();
    keep->autorelease();
}

void Director::stopAnimation() {
    if (!animating_) return;
    stoppedAt_ = backend_.now();
    animating_ = false;
}

void Director::startAnimation() {
    if (animating_) return;
    pausedTotal_ += backend_.now() - stoppedAt_;
    animating_ = true;
    // Back in the foreground: what the window showed may be gone.
    drawAgain_ = true;
}

bool Director::needsDraw() const {
    if (!animating_) return false;
    return drawAgain_ || pending_ || isTransitionRunning() || running_.get() != drawnScene_ ||
           Node::pictureRevision() != drawnRevision_ || backend_.wantsFrame();
}

bool Director::wantsFrame() const {
    if (ended_) return false;
    if (endRequested_) return true;
    return needsDraw() || (animating_ && audio_.preloadsWaiting() > 0);
}

void Director::handleEvent(const InputEvent& event) {
    if (ended_) return;
    if (event.kind == InputEvent::Kind::Quit) {
        end();
        return;
    }
    // A key that plays a note is a key to the keyboard listeners and a note
    // to the note listeners; which keys are held is followed even while no
    // scene hears them.
    InputEvent note;
    const bool playsNote = keyNotes_.translate(event, note);
    // Touches and keys reach no scene while a cross-fade runs or is waiting.
    if (isTransitionRunning() || pending_ || !running_) return;
    scheduler_.setTime(time());
    dispatcher_.dispatch(event, running_.get());
    if (playsNote && !pending_) dispatcher_.dispatch(note, running_.get());
    applyPendingScene();
}

void Director::endNow() {
    if (running_) {
        if (running_->isRunning()) running_->onExit();
        running_->cleanup();
        running_->retain();
        running_->autorelease();
        running_.reset();
    }
    pending_.reset();
    ended_ = true;
    AutoreleasePool::current().drain();
}

void Director::drawFrame() {
    if (ended_) return;
    if (endRequested_) {
        endNow();
        return;
    }
    if (!animating_) return;
    double now = time();
    scheduler_.setTime(now);
    scheduler_.update(now);
    scheduler_.setTime(now);
    applyPendingScene();
    finishTransitionIfDone();
    ++frames_;
    if (needsDraw()) {
        items_.clear();
        if (running_) {
            if (auto* fade = dynamic_cast<TransitionCrossFade*>(running_.get())) fade->setTime(now);
            DrawContext ctx;
            ctx.items = &items_;
            running_->visit(ctx, Transform{});
        }
        backend_.present(items_);
        ++framesDrawn_;
        drawnRevision_ = Node::pictureRevision();
        drawnScene_ = running_.get();
        drawAgain_ = false;
    }
    // After the frame is shown, so it is not held back.
    audio_.preloadNext();
    AutoreleasePool::current().drain();
}

}  // namespace engine
