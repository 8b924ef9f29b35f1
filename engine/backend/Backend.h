// The one seam between the engine and the machine.
//
// Two backends fill this contract: sdl/ (a real window, SDL_Renderer,
// SDL2_image, SDL2_mixer, SDL2_ttf) and headless/ (a virtual clock, injected
// input and a record of what was drawn and played). Nothing outside
// engine/backend/ includes an SDL header, but bench/ and tests/desktop/,
// which measure and test the backend itself.
//
// Coordinates handed across the seam are design coordinates: the design area
// (960 x 640 for this game) with its origin at the lower left and y growing
// upwards. The backend stretches the design area over the whole window on
// both axes (exact fit: no borders, nothing cut off, aspect ratio not kept)
// and maps window input back into it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/backend/SoundStart.h"
#include "engine/base/Types.h"
#include "engine/input/InputEvent.h"

namespace engine {

using TextureId = int;  // 0 means "no texture"

struct TextureInfo {
    TextureId id = 0;
    int width = 0;  // pixels, as decoded from the file
    int height = 0;
    explicit operator bool() const { return id != 0; }
};

// One textured quad of a frame, in drawing order (later items on top).
struct DrawItem {
    TextureId texture = 0;
    // What a person sees: the picture's asset path, or "text:" and the label's
    // text for a label. Tests read it; backends may ignore it.
    std::string picture;
    Vec2 centre;  // design coordinates
    Size size;    // on screen, after every scale
    int z = 0;    // the node's own local z-order (for records)
    bool visible = true;
    float opacity = 1;  // 0..1, parents and transitions included
    Color3B tint;       // multiplies the texture's colours
    // During a cross-fade: which scene the item belongs to (0: no fade,
    // 1: the scene being left, 2: the scene coming in) and that scene's own
    // opacity, already part of `opacity`. A backend may draw each scene
    // whole and blend the two pictures.
    int fadeLayer = 0;
    float layerOpacity = 1;
};

class Backend {
public:
    virtual ~Backend() = default;

    virtual const char* name() const = 0;

    // Monotonic seconds since the backend started.
    virtual double now() = 0;

    // Opens (or, headless, pretends to open) the window. Safe to call once.
    virtual bool openWindow(const std::string& title, int width, int height) = 0;
    virtual void setDesignResolution(Size design) = 0;
    virtual Size designResolution() const = 0;

    // Decodes a PNG or JPEG file's bytes. Returns an empty TextureInfo when
    // the bytes are not a picture; the caller logs the failure.
    virtual TextureInfo loadPicture(const std::string& name, const std::vector<std::uint8_t>& bytes) = 0;
    // Renders text in white on transparent with a TrueType font (given by its
    // file's bytes; the backend keeps what it needs). The label tints it.
    virtual TextureInfo renderText(const std::string& fontName, const std::vector<std::uint8_t>& fontBytes,
                                   int pointSize, const std::string& text) = 0;
    virtual void releaseTexture(TextureId id) = 0;

    // Shows one frame. The engine presents only when the picture changed;
    // between frames the backend keeps showing the last one (and shows it
    // again itself when the window is exposed or resized).
    virtual void present(const std::vector<DrawItem>& items) = 0;
    // True while the backend wants a frame although nothing changed (a
    // screenshot of the next frame is waiting).
    virtual bool wantsFrame() const { return false; }

    // The next input event, waiting at most timeoutSeconds (0: do not wait;
    // infinity: until something arrives). It may return false before the
    // time is up when something that is not input arrived (the caller then
    // looks at its timers and waits again).
    virtual bool nextEvent(InputEvent& out, double timeoutSeconds) = 0;

    // Decodes a sound file's bytes; 0 when they are not a sound.
    virtual SoundId loadSound(const std::string& name, const std::vector<std::uint8_t>& bytes) = 0;
    // Starts a sound as `start` describes it (engine/backend/SoundStart.h).
    virtual void playSound(const SoundStart& start) = 0;
    // Pauses every sound that is playing. Nothing resumes a paused sound.
    virtual void pauseAllSounds() = 0;
};

}  // namespace engine
