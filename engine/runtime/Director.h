// The director runs one scene at a time and drives the frame:
//   1. input goes to the running scene (none while a cross-fade runs);
//   2. timers advance;
//   3. a scene change asked for during the frame is applied, the old scene
//      released only after every handler and timer has returned;
//   4. the scene is drawn, if anything it shows changed;
//   5. the autorelease pool is drained.
// A stopped animation loop (the game in the background) skips all of it, and
// engine time stands still meanwhile. A frame in which nothing changed
// presents nothing: the backend keeps showing the last picture.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/audio/SoundEffectPlayer.h"
#include "engine/backend/Backend.h"
#include "engine/input/InputStage.h"
#include "engine/io/AssetStore.h"
#include "engine/io/TextureCache.h"
#include "engine/runtime/EventDispatcher.h"
#include "engine/runtime/Scheduler.h"
#include "engine/scene/Scene.h"

namespace engine {

enum class ResolutionPolicy { ExactFit };

// The window the game draws into, by name, with a design resolution.
class GLView : public Ref {
public:
    static GLView* createWithName(const std::string& name);
    bool init(const std::string& name);
    const std::string& getName() const { return name_; }
    void setDesignResolutionSize(float width, float height, ResolutionPolicy policy);
    Size getDesignResolutionSize() const { return design_; }
    ResolutionPolicy getResolutionPolicy() const { return policy_; }

private:
    std::string name_;
    Size design_{960, 640};
    ResolutionPolicy policy_ = ResolutionPolicy::ExactFit;
};

class Director {
public:
    // One director per process, made by whoever starts the engine on a
    // backend, and destroyed before the backend goes.
    static Director& create(Backend& backend, std::string assetRoot);
    static void destroy();
    static bool exists();
    static Director& instance();

    Backend& backend() { return backend_; }
    Scheduler& scheduler() { return scheduler_; }
    EventDispatcher& eventDispatcher() { return dispatcher_; }
    TextureCache& textureCache() { return textures_; }
    SoundEffectPlayer& audio() { return audio_; }
    AssetStore& assets() { return assets_; }

    GLView* getOpenGLView() const { return view_.get(); }
    void setOpenGLView(GLView* view);
    Size getVisibleSize() const;
    Vec2 getVisibleOrigin() const { return {0, 0}; }

    // The first scene, shown at once.
    void runWithScene(Scene* scene);
    // Replaces the running scene once the code that asks has returned. While
    // a cross-fade runs, or another change is already waiting, the request is
    // dropped: the screen being left must not take the player elsewhere.
    void replaceScene(Scene* scene);
    Scene* getRunningScene() const { return running_.get(); }
    bool isTransitionRunning() const;
    bool hasPendingScene() const { return static_cast<bool>(pending_); }

    // Ends the game at the next frame.
    void end() { endRequested_ = true; }
    bool isEndRequested() const { return endRequested_; }
    bool hasEnded() const { return ended_; }

    void stopAnimation();
    void startAnimation();
    bool isAnimating() const { return animating_; }

    // Handles one event at once (input is not held back to the next frame).
    void handleEvent(const InputEvent& event);
    // Runs one frame at the backend's current time; it presents a picture
    // only when needsDraw() says so.
    void drawFrame();
    // Whether the next frame has something to show: a change to the running
    // scene's picture, a cross-fade running, a scene change waiting, the
    // loop started again, or the backend asking for a frame.
    bool needsDraw() const;
    // Whether a frame should run soon even if it may draw nothing: it has
    // something to draw, sounds are still waiting to be decoded, or the
    // game is to end.
    bool wantsFrame() const;

    // Engine time: backend time less the time spent in the background.
    double time() const;
    // Converts engine time to backend time.
    double toBackendTime(double engineTime) const { return engineTime + pausedTotal_; }
    // Backend time at which the next timer falls due (infinity: none, or
    // the animation loop is stopped).
    double nextTimerDue() const;
    // Frames run, drawn or not, and frames presented.
    std::uint64_t frameCount() const { return frames_; }
    std::uint64_t framesDrawn() const { return framesDrawn_; }
    const std::vector<DrawItem>& lastDrawList() const { return items_; }

private:
    Director(Backend& backend, std::string assetRoot);
    ~Director();
    void applyPendingScene();
    void finishTransitionIfDone();
    void endNow();

    Backend& backend_;
    AssetStore assets_;
    Scheduler scheduler_;
    EventDispatcher dispatcher_;
    // Keys, notes and commands into the engine's input (engine/input/InputStage.h).
    InputStage input_;
    TextureCache textures_;
    SoundEffectPlayer audio_;
    RefPtr<GLView> view_;
    RefPtr<Scene> running_;
    RefPtr<Scene> pending_;
    bool endRequested_ = false;
    bool ended_ = false;
    bool animating_ = true;
    double pausedTotal_ = 0;
    double stoppedAt_ = 0;
    std::uint64_t frames_ = 0;
    std::uint64_t framesDrawn_ = 0;
    // What the last picture presented showed, to tell whether it changed.
    std::uint64_t drawnRevision_ = 0;
    const Scene* drawnScene_ = nullptr;
    bool drawAgain_ = true;
    std::vector<DrawItem> items_;
};

}  // namespace engine
