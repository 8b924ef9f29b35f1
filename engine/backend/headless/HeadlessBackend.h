// A backend without a window or a sound card: a virtual clock the caller
// advances, input the caller injects, and a record of what a person would
// have seen (each frame's draw list) and heard (the sound log).
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "engine/backend/Backend.h"
#include "engine/backend/common/FrameImage.h"
#include "engine/backend/common/SoundRecord.h"

namespace engine {

class HeadlessBackend : public Backend {
public:
    HeadlessBackend();
    ~HeadlessBackend() override;

    const char* name() const override { return "headless"; }
    double now() override { return clock_; }
    bool openWindow(const std::string& title, int width, int height) override;
    void setDesignResolution(Size design) override { design_ = design; }
    Size designResolution() const override { return design_; }
    TextureInfo loadPicture(const std::string& name, const std::vector<std::uint8_t>& bytes) override;
    TextureInfo renderText(const std::string& fontName, const std::vector<std::uint8_t>& fontBytes, int pointSize,
                           const std::string& text) override;
    void releaseTexture(TextureId id) override;
    void present(const std::vector<DrawItem>& items) override;
    bool nextEvent(InputEvent& out, double timeoutSeconds) override;
    SoundId loadSound(const std::string& name, const std::vector<std::uint8_t>& bytes) override;
    void playSound(const SoundStart& start) override;
    void pauseAllSounds() override;

    // The caller's side.
    void advanceClock(double seconds) { clock_ += seconds; }
    void setClock(double t) { clock_ = t; }
    void queueEvent(const InputEvent& event) { events_.push_back(event); }

    const std::string& windowTitle() const { return title_; }
    bool windowOpen() const { return windowOpen_; }
    const std::vector<DrawItem>& lastFrame() const { return frame_; }
    std::uint64_t framesPresented() const { return frames_; }
    const std::vector<SoundRecord>& soundLog() const { return sounds_; }
    void clearSoundLog() { sounds_.clear(); }
    std::size_t liveTextures() const { return textures_.size(); }

    // Pixels of a decoded texture, kept for drawing screenshots: RGBA rows,
    // top row first. Empty when unknown.
    using Pixels = RgbaImage;
    const Pixels* pixelsOf(TextureId id) const;

private:
    double clock_ = 0;
    Size design_{960, 640};
    std::string title_;
    bool windowOpen_ = false;
    std::deque<InputEvent> events_;
    std::vector<DrawItem> frame_;
    std::uint64_t frames_ = 0;
    std::vector<SoundRecord> sounds_;
    std::map<TextureId, Pixels> textures_;
    std::map<SoundId, std::string> soundNames_;
    TextureId nextTexture_ = 1;
    SoundId nextSound_ = 1;
};

}  // namespace engine
