#include "engine/backend/headless/HeadlessBackend.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <cmath>
#include <cstring>
#include <string_view>

#include "engine/backend/common/SoundDecoder.h"
#include "engine/base/Log.h"

namespace engine {
namespace {

// Decodes with the same libraries the window uses, so sizes match exactly.
HeadlessBackend::Pixels toPixels(SDL_Surface* surface) {
    HeadlessBackend::Pixels pixels;
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_ABGR8888, 0);
    if (!rgba) return pixels;
    pixels.width = rgba->w;
    pixels.height = rgba->h;
    pixels.rgba.resize(static_cast<std::size_t>(rgba->w) * static_cast<std::size_t>(rgba->h) * 4);
    for (int y = 0; y < rgba->h; ++y) {
        const auto* row = static_cast<const std::uint8_t*>(rgba->pixels) + y * rgba->pitch;
        std::copy(row, row + rgba->w * 4, pixels.rgba.begin() + static_cast<std::ptrdiff_t>(y) * rgba->w * 4);
    }
    SDL_FreeSurface(rgba);
    return pixels;
}

// Games load the same few files in test after test: decode each once per
// process.
bool soundBytesDecode(const std::vector<std::uint8_t>& bytes) {
    static std::map<std::pair<std::size_t, std::size_t>, bool> known;
    std::string_view view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    auto key = std::make_pair(std::hash<std::string_view>{}(view), bytes.size());
    auto it = known.find(key);
    if (it != known.end()) return it->second;
    bool ok = decodeSound(bytes).has_value();
    known.emplace(key, ok);
    return ok;
}

}  // namespace

HeadlessBackend::HeadlessBackend() {
    if (!TTF_WasInit() && TTF_Init() != 0) logError("headless", std::string("TTF_Init: ") + TTF_GetError());
}

HeadlessBackend::~HeadlessBackend() = default;

bool HeadlessBackend::openWindow(const std::string& title, int, int) {
    title_ = title;
    windowOpen_ = true;
    return true;
}

TextureInfo HeadlessBackend::loadPicture(const std::string&, const std::vector<std::uint8_t>& bytes) {
    // PNG and JPEG only, each with its own decoder: IMG_Load_RW guesses the
    // format, and takes a damaged JPEG that holds "<svg" for an SVG.
    bool png = bytes.size() >= 8 && std::memcmp(bytes.data(), "\x89PNG\r\n\x1a\n", 8) == 0;
    bool jpeg = bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xD8;
    if (!png && !jpeg) return {};
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    SDL_Surface* surface = nullptr;
    if (rw) {
        surface = png ? IMG_LoadPNG_RW(rw) : IMG_LoadJPG_RW(rw);
        SDL_RWclose(rw);
    }
    // The engine logs the failure with the file's name.
    if (!surface) return {};
    Pixels pixels = toPixels(surface);
    SDL_FreeSurface(surface);
    if (pixels.width <= 0 || pixels.height <= 0) return {};
    TextureId id = nextTexture_++;
    TextureInfo info{id, pixels.width, pixels.height};
    textures_.emplace(id, std::move(pixels));
    return info;
}

TextureInfo HeadlessBackend::renderText(const std::string&, const std::vector<std::uint8_t>& fontBytes, int pointSize,
                                        const std::string& text) {
    if (fontBytes.empty() || pointSize <= 0) return {};
    SDL_RWops* rw = SDL_RWFromConstMem(fontBytes.data(), static_cast<int>(fontBytes.size()));
    TTF_Font* font = rw ? TTF_OpenFontRW(rw, 1, pointSize) : nullptr;
    if (!font) return {};
    SDL_Surface* surface =
        TTF_RenderUTF8_Blended(font, text.empty() ? " " : text.c_str(), SDL_Color{255, 255, 255, 255});
    TTF_CloseFont(font);
    if (!surface) return {};
    Pixels pixels = toPixels(surface);
    SDL_FreeSurface(surface);
    TextureId id = nextTexture_++;
    TextureInfo info{id, pixels.width, pixels.height};
    textures_.emplace(id, std::move(pixels));
    return info;
}

void HeadlessBackend::releaseTexture(TextureId id) { textures_.erase(id); }

const HeadlessBackend::Pixels* HeadlessBackend::pixelsOf(TextureId id) const {
    auto it = textures_.find(id);
    return it == textures_.end() ? nullptr : &it->second;
}

void HeadlessBackend::present(const std::vector<DrawItem>& items) {
    frame_ = items;
    ++frames_;
}

bool HeadlessBackend::nextEvent(InputEvent& out, double timeoutSeconds) {
    if (events_.empty()) {
        // Waiting on a virtual clock is just moving it on. Waiting for ever
        // leaves it where it is: nothing would ever arrive.
        if (timeoutSeconds > 0 && std::isfinite(timeoutSeconds)) clock_ += timeoutSeconds;
        return false;
    }
    out = events_.front();
    events_.pop_front();
    return true;
}

SoundId HeadlessBackend::loadSound(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    // Decoded with the window's decoder, so a file the window would refuse
    // is refused here too.
    if (!soundBytesDecode(bytes)) return 0;
    SoundId id = nextSound_++;
    soundNames_.emplace(id, name);
    return id;
}

void HeadlessBackend::playSound(const SoundStart& start) {
    auto name = soundNames_.find(start.id);
    if (name == soundNames_.end()) {
        logError("headless", "sound " + std::to_string(start.id) + " was never loaded: not played");
        return;
    }
    sounds_.push_back(recordOf(start, name->second, clock_));
}

void HeadlessBackend::pauseAllSounds() {
    SoundRecord record;
    record.kind = SoundRecord::Kind::PauseAll;
    record.time = clock_;
    record.callTime = clock_;
    sounds_.push_back(std::move(record));
}

}  // namespace engine
