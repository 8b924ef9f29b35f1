// Sound effects through SDL2_mixer: each file decoded once, 32 channels,
// and when all of them are busy the oldest sound gives way (a new note is
// never lost). Without a sound card the game goes on silently.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/backend/Backend.h"

struct Mix_Chunk;

namespace engine {

class SdlAudio {
public:
    static constexpr int kRate = 48000;
    static constexpr int kChannels = 32;
    // Frames per mixer callback asked for; 512 if the device refuses 256.
    static constexpr int kBufferFrames = 256;
    static constexpr int kFallbackBufferFrames = 512;

    SdlAudio() = default;
    ~SdlAudio();
    SdlAudio(const SdlAudio&) = delete;
    SdlAudio& operator=(const SdlAudio&) = delete;

    // Opens the default audio device; false (and `why`) when there is none.
    bool open(std::string* why);
    bool isOpen() const { return open_; }

    // Decodes once per name; 0 when the bytes are not a sound.
    SoundId load(const std::string& name, const std::vector<std::uint8_t>& bytes);
    void play(SoundId id, bool loop, float pitch, float pan, float gain);
    void haltAll();

    // What the device really gave: rate, and frames per mixer callback as
    // measured in the callback (0 until it has run once).
    int obtainedRate() const { return rate_; }
    int obtainedBufferFrames() const { return callbackFrames_.load(); }
    // Sounds cut short to make room for a new one.
    int stolenChannels() const { return stolen_; }

private:
    static void postMix(void* self, std::uint8_t* stream, int len);
    void close();

    bool open_ = false;
    int rate_ = 0;
    int frameBytes_ = 4;
    int stolen_ = 0;
    bool pitchNoted_ = false;
    std::atomic<int> callbackFrames_{0};
    std::map<SoundId, Mix_Chunk*> chunks_;  // nullptr while there is no device
    std::map<std::string, SoundId> byName_;
    SoundId next_ = 1;
};

}  // namespace engine
