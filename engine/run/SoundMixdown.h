// What a person would have heard: the sound log mixed into one track at the
// sounds' due times, 48 kHz stereo 16-bit. Pauses cut every sound started
// before them; gain and pan are applied as the window's mixer applies them;
// pitch is not (the game plays everything at 1).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/backend/common/SoundDecoder.h"
#include "engine/backend/headless/HeadlessBackend.h"
#include "engine/io/AssetStore.h"

namespace engine {

struct Mixdown {
    Pcm pcm;               // the mixed track, starting at `startTime`
    int sounds = 0;        // sounds mixed in
    int missing = 0;       // sounds whose file could not be read or decoded
    bool clipped = false;  // the sum went past full scale somewhere
};

// Mixes the log's sounds, read through `assets`. The track starts at
// backend time `startTime` and lasts at least until `minEndTime`, longer
// while a sound still rings; looping sounds run until a pause or the end.
Mixdown mixSoundLog(const std::vector<SoundRecord>& log, const AssetStore& assets, double startTime = 0,
                    double minEndTime = 0);

// Writes 16-bit PCM (48 kHz stereo) as a WAV file.
bool writeWav(const std::string& path, const Pcm& pcm);

// mixSoundLog and writeWav in one.
bool writeSoundMixdown(const std::vector<SoundRecord>& log, const AssetStore& assets, const std::string& wavPath,
                       double startTime = 0, double minEndTime = 0);

}  // namespace engine
