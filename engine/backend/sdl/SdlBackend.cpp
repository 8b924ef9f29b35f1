#include "engine/backend/sdl/SdlBackend.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_opengl.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

// The desktop's own wait (poll on the X connection and an eventfd).
#if defined(__linux__) && !defined(__ANDROID__) && !defined(__EMSCRIPTEN__)
#define MELKEY_OWN_WAIT 1
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#else
#define MELKEY_OWN_WAIT 0
#endif

#include "engine/backend/common/DrawList.h"
#include "engine/backend/common/FrameImage.h"
#include "engine/backend/common/PictureDecoder.h"
#include "engine/backend/common/WindowSize.h"
#include "engine/backend/sdl/RendererChoice.h"
#include "engine/backend/sdl/StopSignalWake.h"
#include "engine/backend/sdl/WindowManager.h"
#include "engine/base/Log.h"

namespace engine {
namespace {

bool fail(std::string* why, const std::string& text) {
    if (why) *why = text;
    return false;
}

// SDL falls back to drivers that draw nowhere when there is no display;
// those only count when asked for by name.
bool drawsNowhere(const char* driver) {
    if (!driver) return true;
    if (std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0) return false;
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    return !asked || std::strcmp(asked, driver) != 0;
}

// The software renderer draws into the window's surface. SDL would show that
// surface through an OpenGL texture, which where this renderer is used (no
// GPU: Mesa draws GL on the CPU) costs several times the drawing itself
// (BENCHMARKS.md); the window system's own framebuffer does not. An
// SDL_FRAMEBUFFER_ACCELERATION in the environment still decides.
void useWindowFramebuffer() { SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0"); }

// GL_RENDERER of the current OpenGL context ("" when there is none).
std::string glRendererString() {
    using GetString = const GLubyte*(APIENTRY*)(GLenum);
    void* address = SDL_GL_GetProcAddress("glGetString");
    if (!address) return "";
    GetString getString = nullptr;
    static_assert(sizeof(getString) == sizeof(address));
    std::memcpy(&getString, &address, sizeof(address));
    const GLubyte* text = getString(GL_RENDERER);
    return text ? reinterpret_cast<const char*>(text) : "";
}

// A picture whose alpha channel is opaque everywhere, without that channel
// (the same pixels): drawn at full opacity it is then copied, not blended,
// and SDL's software renderer blends a stretched picture several times
// slower than it copies one (a full-window background, BENCHMARKS.md).
SDL_Surface* withoutUnusedAlpha(SDL_Surface* surface) {
    const SDL_PixelFormat* f = surface->format;
    if (f->BytesPerPixel != 4 || f->Amask == 0 || SDL_MUSTLOCK(surface)) return surface;
    const auto* rows = static_cast<const std::uint8_t*>(surface->pixels);
    for (int y = 0; y < surface->h; ++y) {
        const auto* row =
            reinterpret_cast<const std::uint32_t*>(rows + static_cast<std::ptrdiff_t>(surface->pitch) * y);
        for (int x = 0; x < surface->w; ++x) {
            if ((row[x] & f->Amask) != f->Amask) return surface;
        }
    }
    SDL_Surface* opaque = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_RGB888, 0);
    if (!opaque) return surface;
    SDL_FreeSurface(surface);
    return opaque;
}

}  // namespace

std::unique_ptr<SdlBackend> SdlBackend::create(std::string* whyNot) {
    std::unique_ptr<SdlBackend> backend(new SdlBackend());
    if (!backend->init(whyNot)) return nullptr;
    return backend;
}

std::unique_ptr<SdlBackend> SdlBackend::createSoundAfterFirstFrame(std::string* whyNot) {
    std::unique_ptr<SdlBackend> backend(new SdlBackend());
    backend->audioWaits_ = true;
    if (!backend->init(whyNot)) return nullptr;
    return backend;
}

void SdlBackend::setWindowClass(const std::string& name) {
    // Read by SDL's X11 and Wayland drivers when they start.
    ::setenv("SDL_VIDEO_X11_WMCLASS", name.c_str(), 0);
    ::setenv("SDL_VIDEO_WAYLAND_WMCLASS", name.c_str(), 0);
}

std::string SdlBackend::preferencesFolder(const std::string& name) {
    char* folder = SDL_GetPrefPath("", name.c_str());
    if (!folder) {
        logWarn("sdl", std::string("no folder for the settings: ") + SDL_GetError());
        return {};
    }
    std::string path = folder;
    SDL_free(folder);
    return path;
}

std::unique_ptr<Backend> makeSdlBackend(std::string* whyNot) { return SdlBackend::create(whyNot); }

bool SdlBackend::init(std::string* whyNot) {
    // A click that focuses the window also presses what is under it, and
    // fingers are not also reported as a mouse.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    SDL_SetHint(SDL_HINT_ANDROID_TRAP_BACK_BUTTON, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return fail(whyNot, std::string("no display: ") + SDL_GetError());
    videoInit_ = true;
    if (drawsNowhere(SDL_GetCurrentVideoDriver())) {
        return fail(whyNot, std::string("no display (SDL video driver \"") +
                                (SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "") + "\")");
    }
    start_ = SDL_GetPerformanceCounter();
    tickSeconds_ = 1.0 / static_cast<double>(SDL_GetPerformanceFrequency());
    window_ = makeWindow();
    if (!window_) return fail(whyNot, std::string("no window: ") + SDL_GetError());
    if (!chooseRenderer()) return fail(whyNot, std::string("no renderer: ") + SDL_GetError());
    if (!TTF_WasInit() && TTF_Init() != 0) logError("sdl", std::string("TTF_Init: ") + TTF_GetError());
    ttfInit_ = TTF_WasInit() != 0;
    if (!audioWaits_) openAudio();
    logInfo("sdl", "video driver " + std::string(SDL_GetCurrentVideoDriver()));
    return true;
}

void SdlBackend::openAudio() {
    audioWaits_ = false;
    std::string why;
    if (audio_.open(start_, tickSeconds_, &why)) {
        logInfo("sdl", "audio at " + std::to_string(audio_.obtainedRate()) + " Hz through " + audio_.driver());
    } else {
        logWarn("sdl", why + "; the game goes on without sound");
    }
}

SDL_Window* SdlBackend::makeWindow() {
    return SDL_CreateWindow("", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 960, 640,
                            SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN | SDL_WINDOW_ALLOW_HIGHDPI);
}

bool SdlBackend::chooseRenderer() {
    // No vsync (see the header). SDL_RENDER_DRIVER, when set, makes SDL try
    // that driver first.
    const char* askedHint = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
    const std::string asked = askedHint ? askedHint : "";
    if (SDL_strcasecmp(asked.c_str(), "software") == 0) useWindowFramebuffer();
    if (std::string why = noGpuReason(asked, hasGpuDevice()); !why.empty()) {
        SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
        useWindowFramebuffer();
        renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
        if (!renderer_) return false;
        rendererWhy_ = why;
        logInfo("sdl", "renderer " + rendererName() + ": " + why);
        fadeOnWindowSurface();
        return true;
    }
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED);
    SDL_RendererInfo info;
    const bool accelerated =
        renderer_ && SDL_GetRendererInfo(renderer_, &info) == 0 && !(info.flags & SDL_RENDERER_SOFTWARE);
    const std::string acceleratedName = accelerated ? info.name : "";
    const std::string gl = acceleratedName.rfind("opengl", 0) == 0 ? glRendererString() : "";
    RendererChoice choice = engine::chooseRenderer(asked, acceleratedName, gl);
    if (choice.software && accelerated) {
        SDL_DestroyRenderer(renderer_);
        renderer_ = nullptr;
        // A window made for OpenGL keeps the GL library loaded: make it afresh.
        SDL_DestroyWindow(window_);
        window_ = makeWindow();
        if (!window_) return false;
    }
    if (!renderer_) {
        if (!accelerated && !asked.empty()) choice.why += std::string(", but it failed (") + SDL_GetError() + ")";
        SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
        useWindowFramebuffer();
        renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    }
    if (!renderer_) return false;
    rendererWhy_ = choice.why;
    logInfo("sdl", "renderer " + rendererName() + ": " + choice.why);
    fadeOnWindowSurface();
    return true;
}

void SdlBackend::fadeOnWindowSurface() {
    // SDL's software renderer draws into the window's surface: a cross-fade
    // is blended straight into it, one pass a frame, rather than through
    // two render-target copies.
    if (rendererName() != "software") return;
    scenes_.setOutputPixels([this]() -> SDL_Surface* { return window_ ? SDL_GetWindowSurface(window_) : nullptr; });
    // Pictures whose pixels that drawing can read, so a frame (a fade's
    // above all) is drawn by SoftRaster without SDL's stretch or any
    // full-window picture.
    readableTextures_ = true;
}

SDL_Texture* SdlBackend::textureFromSurface(SDL_Surface* surface) {
    if (readableTextures_) {
        // Under the software renderer a streaming texture is the same pixels
        // as a static one, and its lock reaches them.
        const bool alpha = surface->format->Amask != 0 || SDL_HasColorKey(surface);
        const Uint32 format = alpha ? SDL_PIXELFORMAT_ARGB8888 : SDL_PIXELFORMAT_RGB888;
        SDL_Surface* converted =
            surface->format->format == format ? surface : SDL_ConvertSurfaceFormat(surface, format, 0);
        SDL_Texture* texture = nullptr;
        if (converted) {
            texture = SDL_CreateTexture(renderer_, format, SDL_TEXTUREACCESS_STREAMING, converted->w, converted->h);
            if (texture && SDL_UpdateTexture(texture, nullptr, converted->pixels, converted->pitch) != 0) {
                SDL_DestroyTexture(texture);
                texture = nullptr;
            }
            if (converted != surface) SDL_FreeSurface(converted);
        }
        if (texture) return texture;
        logWarn("sdl", std::string("a picture SDL's own drawing will stretch: ") + SDL_GetError());
    }
    return SDL_CreateTextureFromSurface(renderer_, surface);
}

SdlBackend::~SdlBackend() {
    attachNotes(nullptr);
#if MELKEY_OWN_WAIT
    if (notesReady_ >= 0) {
        stopWakingOnSignals(notesReady_);
        close(notesReady_);
    }
#endif
    scenes_.clear();
    for (auto& [key, font] : fonts_) TTF_CloseFont(font);
    fonts_.clear();
    if (ttfInit_) TTF_Quit();
    for (auto& [id, texture] : textures_) SDL_DestroyTexture(texture);
    textures_.clear();
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    if (videoInit_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

double SdlBackend::now() { return static_cast<double>(SDL_GetPerformanceCounter() - start_) * tickSeconds_; }

namespace {

// Every display's usable area (the desktop less its panels).
std::vector<PixelRect> usableAreas() {
    std::vector<PixelRect> areas;
    for (int i = 0; i < SDL_GetNumVideoDisplays(); ++i) {
        SDL_Rect r{};
        if (SDL_GetDisplayUsableBounds(i, &r) == 0) areas.push_back({r.x, r.y, r.w, r.h});
    }
    return areas;
}

}  // namespace

bool SdlBackend::openWindow(const std::string& title, int width, int height) {
    if (!window_) return false;
    SDL_SetWindowTitle(window_, title.c_str());
    std::optional<PixelRect> restored;
    if (savedWindow_) {
        restored = restoredWindow(*savedWindow_, usableAreas(), design_);
        if (!restored) logInfo("sdl", "the window's saved place is off the displays or of no usable size: not used");
    }
    SDL_Rect usable{};
    if (restored) {
        width = restored->width;
        height = restored->height;
    } else if (sizeFromDisplay_ &&
               SDL_GetDisplayUsableBounds(std::max(SDL_GetWindowDisplayIndex(window_), 0), &usable) == 0) {
        const PixelSize size = firstWindowSize(design_, {usable.w, usable.h});
        width = size.width;
        height = size.height;
    }
    if (width > 0 && height > 0) SDL_SetWindowSize(window_, width, height);
    if (restored) {
        SDL_SetWindowPosition(window_, restored->x, restored->y);
    } else {
        SDL_SetWindowPosition(window_, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
    }
    SDL_ShowWindow(window_);
    if (fullscreen_) setFullscreen(true);
    return true;
}

PixelRect SdlBackend::currentPlace() const {
    PixelRect place;
    if (!window_) return place;
    SDL_GetWindowPosition(window_, &place.x, &place.y);
    SDL_GetWindowSize(window_, &place.width, &place.height);
    return place;
}

PixelRect SdlBackend::windowedPlace() const {
    const bool filling = coveringDisplay_ || (window_ && (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN));
    return filling ? beforeFullscreen_ : currentPlace();
}

void SdlBackend::setFullscreen(bool on) {
    fullscreen_ = on;
    if (!window_ || !(SDL_GetWindowFlags(window_) & SDL_WINDOW_SHOWN)) return;
    const bool filling = coveringDisplay_ || (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN);
    if (on && !filling) beforeFullscreen_ = currentPlace();
    if (coveringDisplay_ || (on && !windowManagerPresent(window_))) {
        coverDisplay(on);
        return;
    }
    // The desktop's own mode: no mode switch, the picture stretched to the screen as to any window.
    if (SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
        logWarn("sdl", std::string("fullscreen: ") + SDL_GetError());
        fullscreen_ = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
        return;
    }
    logInfo("sdl", on ? "fullscreen" : "windowed");
}

void SdlBackend::coverDisplay(bool on) {
    // Without a window manager the X server moves and sizes the window at
    // once, and SDL hears the new size from it: the drawing follows.
    if (on) {
        SDL_Rect bounds{};
        if (SDL_GetDisplayBounds(std::max(SDL_GetWindowDisplayIndex(window_), 0), &bounds) != 0) {
            logWarn("sdl", std::string("fullscreen: ") + SDL_GetError());
            fullscreen_ = false;
            return;
        }
        SDL_SetWindowBordered(window_, SDL_FALSE);
        SDL_SetWindowPosition(window_, bounds.x, bounds.y);
        SDL_SetWindowSize(window_, bounds.w, bounds.h);
        coveringDisplay_ = true;
        logInfo("sdl", "fullscreen (no window manager: the window covers the display)");
        return;
    }
    SDL_SetWindowSize(window_, beforeFullscreen_.width, beforeFullscreen_.height);
    SDL_SetWindowPosition(window_, beforeFullscreen_.x, beforeFullscreen_.y);
    SDL_SetWindowBordered(window_, SDL_TRUE);
    coveringDisplay_ = false;
    logInfo("sdl", "windowed");
}

bool SdlBackend::setWindowIcon(const std::vector<std::uint8_t>& pictureBytes, std::string* why) {
    if (!window_) return fail(why, "no window");
    SDL_Surface* icon = decodePicture(pictureBytes);
    if (!icon) return fail(why, "not a picture");
    SDL_SetWindowIcon(window_, icon);
    SDL_FreeSurface(icon);
    return true;
}

std::string SdlBackend::rendererName() const {
    SDL_RendererInfo info;
    if (!renderer_ || SDL_GetRendererInfo(renderer_, &info) != 0) return "none";
    return info.name;
}

double SdlBackend::refreshInterval() const {
    SDL_DisplayMode mode;
    int display = window_ ? SDL_GetWindowDisplayIndex(window_) : 0;
    if (SDL_GetCurrentDisplayMode(display < 0 ? 0 : display, &mode) == 0 && mode.refresh_rate >= 20) {
        return 1.0 / mode.refresh_rate;
    }
    return 1.0 / 60.0;
}

void SdlBackend::windowSize(int& width, int& height) const {
    width = height = 0;
    if (window_) SDL_GetWindowSize(window_, &width, &height);
}

ExactFit SdlBackend::inputFit() const {
    int w = 0, h = 0;
    windowSize(w, h);
    return ExactFit{design_, static_cast<float>(w > 0 ? w : 1), static_cast<float>(h > 0 ? h : 1)};
}

void SdlBackend::setWindowSize(int width, int height) {
    if (window_) SDL_SetWindowSize(window_, width, height);
}

TextureInfo SdlBackend::addTexture(SDL_Texture* texture) {
    if (!texture) return {};
    prepareTexture(texture);
    int w = 0, h = 0;
    SDL_QueryTexture(texture, nullptr, nullptr, &w, &h);
    TextureId id = nextTexture_++;
    textures_.emplace(id, texture);
    return TextureInfo{id, w, h};
}

SDL_Texture* SdlBackend::textureOf(TextureId id) const {
    auto it = textures_.find(id);
    return it == textures_.end() ? nullptr : it->second;
}

TextureInfo SdlBackend::loadPicture(const std::string&, const std::vector<std::uint8_t>& bytes) {
    if (!renderer_) return {};
    SDL_Surface* surface = decodePicture(bytes);
    if (!surface) return {};
    surface = withoutUnusedAlpha(surface);
    SDL_Texture* texture = textureFromSurface(surface);
    SDL_FreeSurface(surface);
    return addTexture(texture);
}

TextureInfo SdlBackend::renderText(const std::string& fontName, const std::vector<std::uint8_t>& fontBytes,
                                   int pointSize, const std::string& text) {
    if (fontBytes.empty() || pointSize <= 0 || !renderer_ || !ttfInit_) return {};
    auto key = std::make_pair(fontName, pointSize);
    TTF_Font* font = nullptr;
    if (auto it = fonts_.find(key); it != fonts_.end()) {
        font = it->second;
    } else {
        auto bytesIt = fontBytes_.find(fontName);
        if (bytesIt == fontBytes_.end()) bytesIt = fontBytes_.emplace(fontName, fontBytes).first;
        const std::vector<std::uint8_t>& kept = bytesIt->second;
        SDL_RWops* rw = SDL_RWFromConstMem(kept.data(), static_cast<int>(kept.size()));
        font = rw ? TTF_OpenFontRW(rw, 1, pointSize) : nullptr;
        if (!font) return {};
        fonts_.emplace(key, font);
    }
    SDL_Surface* surface =
        TTF_RenderUTF8_Blended(font, text.empty() ? " " : text.c_str(), SDL_Color{255, 255, 255, 255});
    if (!surface) return {};
    SDL_Texture* texture = textureFromSurface(surface);
    SDL_FreeSurface(surface);
    return addTexture(texture);
}

void SdlBackend::releaseTexture(TextureId id) {
    auto it = textures_.find(id);
    if (it == textures_.end()) return;
    SDL_DestroyTexture(it->second);
    textures_.erase(it);
}

void SdlBackend::present(const std::vector<DrawItem>& items) {
    if (!renderer_) return;
    drawList(
        renderer_, items, design_, [this](TextureId id) { return textureOf(id); }, &scenes_);
    // Read back before presenting: afterwards the back buffer is undefined.
    if (!screenshotPath_.empty()) saveScreenshot();
    SDL_RenderPresent(renderer_);
    ++framesPresented_;
    if (firstFrameShown_) std::exchange(firstFrameShown_, nullptr)();
    if (audioWaits_) openAudio();
    if (&items != &lastItems_) lastItems_ = items;
}

void SdlBackend::requestScreenshot(const std::string& pngPath) {
    screenshotPath_ = pngPath;
    screenshotSaved_ = false;
}

void SdlBackend::saveScreenshot() {
    std::string path = std::move(screenshotPath_);
    screenshotPath_.clear();
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(renderer_, &w, &h);
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, w, h, 24, SDL_PIXELFORMAT_RGB24);
    if (!surface) {
        logError("sdl", std::string("screenshot: ") + SDL_GetError());
        return;
    }
    if (SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGB24, surface->pixels, surface->pitch) != 0) {
        logError("sdl", std::string("screenshot: ") + SDL_GetError());
    } else if (std::string why; !savePngSurface(surface, path, why)) {
        logError("sdl", "screenshot not written: " + why);
    } else {
        screenshotSaved_ = true;
    }
    SDL_FreeSurface(surface);
}

void SdlBackend::attachNotes(NoteQueue* queue) {
    if (notes_) {
        notes_->setWake(nullptr);
        notes_->setDeviceWake(nullptr, nullptr);
        notes_->setClock(nullptr);
    }
    notes_ = queue;
    if (!notes_) return;
    notes_->setClock([this] { return now(); });
    if (!notesWaitingEvent_) notesWaitingEvent_ = SDL_RegisterEvents(1);
#if MELKEY_OWN_WAIT
    if (notesReady_ < 0) notesReady_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
#endif
    if (notesWaitingEvent_ == static_cast<Uint32>(-1) && notesReady_ < 0) return;
    notes_->setWake([this] { wakeForNotes(); });
    // A device's real-time thread may write the eventfd itself; SDL's push
    // takes locks, so without the loop's own wait its notes go the long way.
    notes_->setDeviceWake([](void* self) { return static_cast<SdlBackend*>(self)->wakeOwnWait(); }, this);
}

bool SdlBackend::wakeOwnWait() {
#if MELKEY_OWN_WAIT
    if (connectionFd_.load(std::memory_order_acquire) < 0 || notesReady_ < 0) return false;
    const std::uint64_t one = 1;
    return write(notesReady_, &one, sizeof one) == static_cast<ssize_t>(sizeof one);
#else
    return false;
#endif
}

void SdlBackend::wakeForNotes() {
    if (wakeOwnWait()) return;
    if (notesWaitingEvent_ == static_cast<Uint32>(-1)) return;
    SDL_Event e;
    SDL_zero(e);
    e.type = notesWaitingEvent_;
    SDL_PushEvent(&e);
}

bool SdlBackend::waitWithPoll() {
#if MELKEY_OWN_WAIT
    if (connectionFd_.load(std::memory_order_relaxed) == -2 && window_) {
        connectionFd_.store(windowConnectionFd(window_), std::memory_order_release);
        if (connectionFd_.load(std::memory_order_relaxed) >= 0 && notesReady_ >= 0) wakeOnStopSignals(notesReady_);
    }
    return connectionFd_.load(std::memory_order_relaxed) >= 0 && notesReady_ >= 0;
#else
    return false;
#endif
}

void SdlBackend::setProgramKey(int scanCode, std::function<void()> onPress) {
    programKey_ = scanCode;
    programKeyPressed_ = std::move(onPress);
}

bool SdlBackend::nextEvent(InputEvent& out, double timeoutSeconds) {
    if (takeNote(out)) return true;
    SDL_Event event;
    int got = 0;
    // Waits are in whole milliseconds (-1: until something comes), rounded
    // up, so a frame or a timer woken for is never early (early, it would
    // find its timer not yet due and wait again).
    const int waitMs = !std::isfinite(timeoutSeconds) ? -1
                       : timeoutSeconds > 0           ? static_cast<int>(std::ceil(timeoutSeconds * 1000.0))
                                                      : 0;
    if (waitMs != 0 && waitWithPoll()) {
#if MELKEY_OWN_WAIT
        if (waitMs < 0) audio_.settle();
        // SDL's queue first, with X's events read into it: nothing is left
        // unread on the connection when the wait begins.
        got = pumpedEvent(event);
        if (!got) {
            pollfd ready[2] = {{connectionFd_.load(std::memory_order_relaxed), POLLIN, 0}, {notesReady_, POLLIN, 0}};
            // A signal ends the wait early: the loop looks again.
            poll(ready, 2, waitMs);
            std::uint64_t count = 0;
            if (ready[1].revents & POLLIN) (void)!read(notesReady_, &count, sizeof count);
            if (takeNote(out)) return true;
            got = pumpedEvent(event);
        }
#endif
    } else if (waitMs < 0) {
        // Nothing is due: sleep until SDL has an event (an event pushed from
        // another thread wakes this too).
        audio_.settle();
        got = SDL_WaitEvent(&event);
    } else {
        got = waitMs > 0 ? SDL_WaitEventTimeout(&event, waitMs) : SDL_PollEvent(&event);
    }
    if (!got) return false;
    // A poll drains what is queued; a wait ends at any event, so the loop
    // looks at what has fallen due.
    const bool polling = std::isfinite(timeoutSeconds) && timeoutSeconds <= 0;
    do {
        if (takeEvent(event, out)) return true;
    } while (polling && SDL_PollEvent(&event));
    return false;
}

bool SdlBackend::pumpedEvent(SDL_Event& event) {
    // Not SDL_PollEvent: while the mark it leaves at the end of a poll is
    // queued, it neither reads the X connection nor takes a stop signal, and
    // what came meanwhile (read into Xlib's queue while a frame was drawn, a
    // SIGTERM) would wait for the next event.
    SDL_PumpEvents();
    while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1)
        if (event.type != SDL_POLLSENTINEL) return true;
    return false;
}

bool SdlBackend::takeNote(InputEvent& out) {
    if (!notes_ || !notes_->pop(out)) return false;
    lastEventTime_ = now();
    inputArrival_ = out.arrival > 0 ? out.arrival : lastEventTime_;
    return true;
}

bool SdlBackend::takeEvent(const SDL_Event& event, InputEvent& out) {
    // Only a wake-up: the notes themselves wait in their queue.
    if (notes_ && event.type == notesWaitingEvent_) return takeNote(out);
    double taken = now();
    if (event.type == SDL_RENDER_TARGETS_RESET || event.type == SDL_RENDER_DEVICE_RESET) {
        // The kept scene pictures are gone with the targets, and so may be
        // what the window showed.
        scenes_.clear();
        presentAgain();
        return false;
    }
    if (event.type == SDL_WINDOWEVENT) {
        switch (event.window.event) {
            case SDL_WINDOWEVENT_EXPOSED:
            case SDL_WINDOWEVENT_SIZE_CHANGED:
            case SDL_WINDOWEVENT_SHOWN:
            case SDL_WINDOWEVENT_RESTORED:
            case SDL_WINDOWEVENT_MAXIMIZED:
                // The engine draws only when its picture changes, and not at
                // all when stopped: the window shows the last one again
                // (stretched anew after a resize).
                presentAgain();
                break;
            default: break;
        }
    }
    if ((event.type == SDL_KEYDOWN || event.type == SDL_KEYUP) && event.key.keysym.scancode == SDL_SCANCODE_F11) {
        // The window's key, not the game's.
        if (event.type == SDL_KEYDOWN && !event.key.repeat) setFullscreen(!fullscreen_);
        return false;
    }
    if ((event.type == SDL_KEYDOWN || event.type == SDL_KEYUP) && programKeyPressed_ &&
        event.key.keysym.scancode == programKey_) {
        if (event.type == SDL_KEYDOWN && !event.key.repeat) programKeyPressed_();
        return false;
    }
    if (input_.translate(event, inputFit(), out)) {
        lastEventTime_ = taken;
        inputArrival_ = taken;
        return true;
    }
    return false;
}

bool SdlBackend::injectInput(const InputEvent& in) {
    SDL_Event e;
    if (!sdlEventOf(in, inputFit(), window_ ? SDL_GetWindowID(window_) : 0, e)) return false;
    e.common.timestamp = SDL_GetTicks();
    if (SDL_PushEvent(&e) != 1) return false;
    // From another thread, the loop's own wait is woken too.
    wakeOwnWait();
    return true;
}

SoundId SdlBackend::loadSound(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    // Sounds are decoded for the stream's format.
    if (audioWaits_) openAudio();
    return audio_.load(name, bytes);
}

void SdlBackend::playSound(const SoundStart& start) {
    // A timed sound keeps its due time; any other starts a fixed lead after
    // the arrival of the input being handled.
    const std::uint32_t voice = start.timed ? audio_.play(start) : audio_.playFrom(start, inputArrival_);
    if (!logSounds_) return;
    SoundRecord record = recordOf(start, audio_.nameOf(start.id), now());
    record.voice = voice;
    sounds_.push_back(std::move(record));
}

void SdlBackend::pauseAllSounds() {
    audio_.haltAll();
    if (!logSounds_) return;
    SoundRecord record;
    record.kind = SoundRecord::Kind::PauseAll;
    record.time = record.callTime = now();
    sounds_.push_back(std::move(record));
}

}  // namespace engine
