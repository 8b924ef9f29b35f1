/*
 * Turns a sound file's bytes into 48 kHz stereo samples, or into a reason for refusing them.
 * decodeSound makes the checks that need no mixer first, then has ensureMixer find or open one,
 * loads the file through SDL_mixer and hands the chunk to toPcm. gDecoderAudio remembers whether
 * the mixer was opened here; closeDecoderAudio acts only on that, so a mixer opened elsewhere
 * stays open.
 */
#include "engine/backend/common/SoundDecoder.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <cstdio>

#include "engine/backend/common/SoundChecks.h"

namespace engine {
namespace {

bool gDecoderAudio = false;  // decodeSound opened the mixer itself

bool fail(std::string* why, const std::string& text) {
    if (why) *why = text;
    return false;
}

bool ensureMixer(std::string* why) {
    int rate = 0, channels = 0;
    Uint16 format = 0;
    if (Mix_QuerySpec(&rate, &format, &channels)) return true;
    // The dummy driver needs no device, and overrides SDL_AUDIODRIVER only
    // while it is being picked.
    SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
    int initialised = SDL_InitSubSystem(SDL_INIT_AUDIO);
    SDL_ResetHint(SDL_HINT_AUDIODRIVER);
    if (initialised != 0) return fail(why, std::string("no audio decoder: ") + SDL_GetError());
    Mix_Init(MIX_INIT_MP3);
    // A large buffer: this device only idles.
    if (Mix_OpenAudioDevice(kMixRate, AUDIO_S16SYS, 2, 4096, nullptr, 0) != 0) {
        // Copied before the subsystem is shut down, since Mix_GetError points into SDL's own error
        // buffer, which later SDL calls may overwrite.
        std::string error = Mix_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return fail(why, "no audio decoder: " + error);
    }
    gDecoderAudio = true;
    return true;
}

// SDL_mixer converts what it loads to the open mixer's format, so that format, not the file's,
// says how to read the chunk.
std::optional<Pcm> toPcm(const Mix_Chunk& chunk, std::string* why) {
    int rate = 0, channels = 0;
    Uint16 format = 0;
    Mix_QuerySpec(&rate, &format, &channels);
    Pcm pcm;
    if (rate == kMixRate && format == AUDIO_S16SYS && channels == 2) {
        // alen counts bytes: 192000 of them make 96000 samples, or 48000 frames, which is one
        // second.
        pcm.samples.resize(chunk.alen / sizeof(std::int16_t));
        SDL_memcpy(pcm.samples.data(), chunk.abuf, pcm.samples.size() * sizeof(std::int16_t));
        return pcm;
    }
    // A real device may have been opened in another format.
    SDL_AudioStream* stream = SDL_NewAudioStream(format, static_cast<Uint8>(channels), rate, AUDIO_S16SYS, 2, kMixRate);
    if (!stream) {
        fail(why, std::string("cannot convert sound: ") + SDL_GetError());
        return std::nullopt;
    }
    SDL_AudioStreamPut(stream, chunk.abuf, static_cast<int>(chunk.alen));
    // Makes the stream give up the tail it holds back for resampling, so the count below includes
    // it.
    SDL_AudioStreamFlush(stream);
    pcm.samples.resize(static_cast<std::size_t>(SDL_AudioStreamAvailable(stream)) / sizeof(std::int16_t));
    int got =
        SDL_AudioStreamGet(stream, pcm.samples.data(), static_cast<int>(pcm.samples.size() * sizeof(std::int16_t)));
    SDL_FreeAudioStream(stream);
    // A failed read gives -1 and leaves no samples, which decodeSound then refuses as NoSamples.
    pcm.samples.resize(got > 0 ? static_cast<std::size_t>(got) / sizeof(std::int16_t) : 0);
    return pcm;
}

}  // namespace

std::optional<Pcm> decodeSound(const std::vector<std::uint8_t>& bytes, std::string* why, SoundFault* fault) {
    SoundFault found = SoundFault::None;
    auto refuse = [&](SoundFault f, const std::string& text) {
        if (fault) *fault = f;
        fail(why, text);
        return std::nullopt;
    };
    if (bytes.empty()) return refuse(SoundFault::Empty, soundFaultText(SoundFault::Empty));
    if (soundLooksTruncated(bytes, &found)) return refuse(found, soundFaultText(found));
    if (soundTooLongToDecode(bytes, &found)) {
        std::string text = soundFaultText(found);
        // Where a length can be read it goes in front of the fault's words: 95.2 s gives "lasts 95
        // s, ".
        if (std::optional<double> seconds = soundSeconds(bytes)) {
            char length[40];
            std::snprintf(length, sizeof length, "lasts %.0f s, ", *seconds);
            text = length + text;
        }
        return refuse(found, text);
    }
    std::string setup;
    if (!ensureMixer(&setup)) return refuse(SoundFault::NoDecoder, setup);
    // Must outlive rw, which reads these bytes in place.
    const std::vector<std::uint8_t> known = withKnownWavSizes(bytes);
    SDL_RWops* rw = SDL_RWFromConstMem(known.data(), static_cast<int>(known.size()));
    // SDL_mixer 2.6 leaves the stream open on some failures even when asked
    // to close it, so close it here.
    Mix_Chunk* chunk = rw ? Mix_LoadWAV_RW(rw, 0) : nullptr;
    if (rw) SDL_RWclose(rw);
    if (!chunk) return refuse(SoundFault::NotASound, std::string("not a sound: ") + Mix_GetError());
    std::string converted;
    std::optional<Pcm> pcm = toPcm(*chunk, &converted);
    Mix_FreeChunk(chunk);
    if (!pcm) return refuse(SoundFault::NotASound, converted);
    if (pcm->frames() == 0) return refuse(SoundFault::NoSamples, soundFaultText(SoundFault::NoSamples));
    return pcm;
}

// Clearing the flag makes a second call do nothing; the next decodeSound opens a mixer again if
// none is open.
void closeDecoderAudio() {
    if (!gDecoderAudio) return;
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    gDecoderAudio = false;
}

}  // namespace engine
