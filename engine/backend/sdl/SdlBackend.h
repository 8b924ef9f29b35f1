// The real machine: an SDL2 window with SDL_Renderer, pictures through
// SDL2_image, text through SDL2_ttf, sound through our mixer in SDL's audio
// callback (SdlAudio; SDL2_mixer decodes the files).
//
// Frames are presented WITHOUT vsync. SDL_RenderPresent with vsync blocks
// until the display's next refresh, and an input event arriving meanwhile
// (a key released, whose handler asks for the next note) would wait behind
// it. Instead runApplication paces frames itself, waiting for events with
// SDL_WaitEventTimeout until a timer or a frame is due (or with
// SDL_WaitEvent when nothing is; on X11 with poll() on the X connection and
// the notes' own wake): pass refreshInterval() as its frame
// interval. The cost is possible tearing; a children's piano values the
// note on time more. Between frames the window keeps its last picture,
// presented again here when the window is exposed, resized or restored.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/backend/Backend.h"
#include "engine/backend/common/DrawList.h"
#include "engine/backend/common/ExactFit.h"
#include "engine/backend/common/SoundRecord.h"
#include "engine/backend/common/WindowSize.h"
#include "engine/backend/sdl/SdlAudio.h"
#include "engine/backend/sdl/SdlInput.h"
#include "engine/input/NoteQueue.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Surface;
union SDL_Event;
typedef struct _TTF_Font TTF_Font;

namespace engine {

class SdlBackend : public Backend {
public:
    ~SdlBackend() override;
    SdlBackend(const SdlBackend&) = delete;
    SdlBackend& operator=(const SdlBackend&) = delete;

    // A backend with a (still hidden) window, or nullptr with the reason
    // when there is no display: no video driver, only SDL's offscreen or
    // dummy driver (unless SDL_VIDEODRIVER asks for it), or no window.
    static std::unique_ptr<SdlBackend> create(std::string* whyNot);
    // The same, with the sound stream opened only once the first frame is on
    // the screen (or when a sound is wanted before that), so opening it does
    // not hold the first frame back.
    static std::unique_ptr<SdlBackend> createSoundAfterFirstFrame(std::string* whyNot);
    // Called once, the moment the first frame has been presented (before the
    // sound stream opens, when it waits for that frame).
    void setFirstFrameShown(std::function<void()> shown) { firstFrameShown_ = std::move(shown); }
    // The window class (X11's WM_CLASS, Wayland's app id) the windows made
    // afterwards carry, which docks match to a desktop entry's
    // StartupWMClass. Call before create(); the user's own
    // SDL_VIDEO_X11_WMCLASS or SDL_VIDEO_WAYLAND_WMCLASS still wins.
    static void setWindowClass(const std::string& name);
    // The user's own folder for the program's files (SDL_GetPrefPath:
    // $XDG_DATA_HOME/NAME/, else ~/.local/share/NAME/), made if need be and
    // ending in "/"; empty, with one line, when there is none.
    static std::string preferencesFolder(const std::string& name);

    const char* name() const override { return "sdl"; }
    double now() override;
    // Names and sizes the window and shows it.
    bool openWindow(const std::string& title, int width, int height) override;
    void setDesignResolution(Size design) override { design_ = design; }
    Size designResolution() const override { return design_; }
    TextureInfo loadPicture(const std::string& name, const std::vector<std::uint8_t>& bytes) override;
    TextureInfo renderText(const std::string& fontName, const std::vector<std::uint8_t>& fontBytes, int pointSize,
                           const std::string& text) override;
    void releaseTexture(TextureId id) override;
    void present(const std::vector<DrawItem>& items) override;
    bool wantsFrame() const override { return screenshotPending(); }
    bool nextEvent(InputEvent& out, double timeoutSeconds) override;
    SoundId loadSound(const std::string& name, const std::vector<std::uint8_t>& bytes) override;
    // Starts a fixed lead after the arrival of the input being handled
    // (SdlAudio::playFrom) or, timed, on the audio clock's frame for `when`,
    // SdlAudio::scheduleLead() later.
    void playSound(const SoundStart& start) override;
    void pauseAllSounds() override;

    // The display's refresh interval (1/60 s when it does not say).
    double refreshInterval() const;
    // The window's size in points (what mouse positions are measured in),
    // and the exact-fit mapping of input.
    void windowSize(int& width, int& height) const;
    ExactFit inputFit() const;
    void setWindowSize(int width, int height);
    // The desktop game's window: sized from the display when it opens
    // (engine/backend/common/WindowSize.h) instead of the size asked for.
    void setWindowSizeFromDisplay(bool on) { sizeFromDisplay_ = on; }
    // The window as the player left it, opened again instead of the first
    // window's size where it still fits a display (restoredWindow()).
    void setSavedWindow(const std::optional<PixelRect>& saved) { savedWindow_ = saved; }
    // Where the window is and its size as a window; while it fills the
    // screen, as it was before.
    PixelRect windowedPlace() const;
    // Fills the screen (or not), now or when the window opens; the picture
    // keeps the exact fit. F11 toggles it. With no window manager to ask
    // (WindowManager.h), the window itself is moved over the whole display
    // without its frame, and put back afterwards.
    void setFullscreen(bool on);
    // The window's icon from a picture file's bytes (PNG); false, with why,
    // when there is no window or the picture cannot be read.
    bool setWindowIcon(const std::vector<std::uint8_t>& pictureBytes, std::string* why);
    bool fullscreen() const { return fullscreen_; }
    SDL_Window* window() const { return window_; }
    SDL_Renderer* renderer() const { return renderer_; }
    std::string rendererName() const;
    // Why that renderer was chosen (as logged at start).
    const std::string& rendererReason() const { return rendererWhy_; }

    // Saves the next presented frame (as drawn, before it is shown) as PNG.
    void requestScreenshot(const std::string& pngPath);
    bool screenshotPending() const { return !screenshotPath_.empty(); }
    bool lastScreenshotSaved() const { return screenshotSaved_; }
    // Draws the last frame again (a screenshot while the game is stopped).
    void presentAgain() { present(lastItems_); }
    // Frames shown so far, the ones shown again included.
    std::uint64_t framesPresented() const { return framesPresented_; }

    // Pushes the SDL events a person's input would make (touches at design
    // coordinates become mouse or finger events at the window's pixels), so
    // scripted input goes the same way as real input.
    bool injectInput(const InputEvent& event);

    // A record of sounds started and pauses, like the headless backend's,
    // for a mixdown of a live run (off unless asked for).
    void setSoundLogging(bool on) { logSounds_ = on; }
    const std::vector<SoundRecord>& soundLog() const { return sounds_; }
    void clearSoundLog() { sounds_.clear(); }

    const SdlAudio& audio() const { return audio_; }
    SdlAudio& audio() { return audio_; }

    // Notes played on other threads (MIDI keyboards) come out of nextEvent
    // as they arrive: the first into an empty queue pushes an SDL event,
    // which ends a wait at once. nullptr detaches (before the queue goes).
    void attachNotes(NoteQueue* queue);

    // A key of the program, not the game, as F11 is: its presses call
    // `onPress` on the frame thread and the game never sees the key (a
    // scancode; nullptr gives the key back to the game).
    void setProgramKey(int scanCode, std::function<void()> onPress);

    // Backend time at which the last input event the engine uses was taken
    // from SDL's queue (what latency measurements count from).
    double lastEventTime() const { return lastEventTime_; }

private:
    // One event from SDL's queue: true when it is the game's input (`out`).
    bool takeEvent(const SDL_Event& event, InputEvent& out);
    // The oldest played note waiting (MIDI), as the game's input.
    bool takeNote(InputEvent& out);
    SdlBackend() = default;
    bool init(std::string* whyNot);
    void openAudio();
    static SDL_Window* makeWindow();
    PixelRect currentPlace() const;
    void coverDisplay(bool on);
    // The renderer that costs least for the window (RendererChoice.h).
    bool chooseRenderer();
    void fadeOnWindowSurface();
    // A texture of the surface's pixels (the caller keeps the surface).
    SDL_Texture* textureFromSurface(SDL_Surface* surface);
    TextureInfo addTexture(SDL_Texture* texture);
    SDL_Texture* textureOf(TextureId id) const;
    void saveScreenshot();

    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    bool sizeFromDisplay_ = false;
    bool fullscreen_ = false;
    // Covering the display itself, for want of a window manager.
    bool coveringDisplay_ = false;
    std::optional<PixelRect> savedWindow_;
    PixelRect beforeFullscreen_;
    std::string rendererWhy_;
    bool videoInit_ = false;
    bool ttfInit_ = false;
    std::uint64_t start_ = 0;
    double tickSeconds_ = 0;
    Size design_{960, 640};
    std::map<TextureId, SDL_Texture*> textures_;
    // Each scene's last picture, so an unchanged scene is not drawn again.
    SceneCache scenes_;
    // Textures are made streaming, in a format SoftRaster reads.
    bool readableTextures_ = false;
    TextureId nextTexture_ = 1;
    // TTF reads its font file lazily, so the bytes live as long as the font.
    std::map<std::string, std::vector<std::uint8_t>> fontBytes_;
    std::map<std::pair<std::string, int>, TTF_Font*> fonts_;
    SdlInput input_;
    NoteQueue* notes_ = nullptr;
    int programKey_ = 0;
    std::function<void()> programKeyPressed_;
    std::uint32_t notesWaitingEvent_ = 0;
    // On X11 the loop waits on the X connection and on `notesReady_` itself:
    // SDL's own wait is woken from another thread by an event sent through
    // the X server, about half a millisecond on a MIDI note's way.
    int notesReady_ = -1;
    std::atomic<int> connectionFd_{-2};  // -2: not looked up yet
    bool waitWithPoll();
    // Writes `notesReady_` when the loop waits on it; false when it does not.
    bool wakeOwnWait();
    void wakeForNotes();
    bool pumpedEvent(SDL_Event& event);
    SdlAudio audio_;
    // The sound stream waits for the first frame.
    bool audioWaits_ = false;
    std::function<void()> firstFrameShown_;
    std::vector<DrawItem> lastItems_;
    std::uint64_t framesPresented_ = 0;
    std::string screenshotPath_;
    bool screenshotSaved_ = false;
    bool logSounds_ = false;
    double lastEventTime_ = 0;
    // When the input being handled reached the machine (its sound's start
    // counts from it).
    double inputArrival_ = 0;
    std::vector<SoundRecord> sounds_;
};

// The SDL backend, or nullptr (and why) when there is no display, so the
// game can fall back to the headless backend.
std::unique_ptr<Backend> makeSdlBackend(std::string* whyNot);

}  // namespace engine
