#include "engine/backend/sdl/SdlAudio.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "engine/backend/common/SoundChecks.h"
#include "engine/backend/common/SoundDecoder.h"
#include "engine/base/Log.h"

namespace engine {
namespace {

// Whether a PulseAudio (or PipeWire's PulseAudio) server may be listening:
// the places libpulse looks for one.
bool pulseServerMayListen() {
    if (const char* server = std::getenv("PULSE_SERVER"); server && *server) return true;
    std::vector<std::filesystem::path> sockets = {"/var/run/pulse/native"};
    if (const char* run = std::getenv("XDG_RUNTIME_DIR"); run && *run) {
        sockets.emplace_back(std::filesystem::path(run) / "pulse" / "native");
    }
#ifdef __unix__
    sockets.emplace_back("/run/user/" + std::to_string(getuid()) + "/pulse/native");
#endif
    std::error_code error;
    if (const char* home = std::getenv("HOME"); home && *home) {
        // Without a runtime directory: ~/.config/pulse/<machine>-runtime.
        for (const auto& entry :
             std::filesystem::directory_iterator(std::filesystem::path(home) / ".config" / "pulse", error)) {
            if (entry.path().filename().string().ends_with("-runtime")) sockets.push_back(entry.path() / "native");
        }
    }
    return std::any_of(sockets.begin(), sockets.end(),
                       [&](const std::filesystem::path& p) { return std::filesystem::exists(p, error); });
}

// Drivers that cannot work here but are slow to find that out, left out of
// SDL's list: PulseAudio where no server listens (libpulse first tries to
// start one), ALSA where there is no sound card (it reads its whole
// configuration looking for devices, a tenth of a second of start-up).
// SDL_AUDIODRIVER still decides when set.
void leaveOutAbsentDrivers() {
    if (SDL_GetHint(SDL_HINT_AUDIODRIVER)) return;
    std::error_code error;
    const bool noPulse = !pulseServerMayListen();
#ifdef __linux__
    const bool noCard = !std::filesystem::exists("/dev/snd", error);
#else
    const bool noCard = false;
#endif
    std::string list;
    bool left = false;
    for (int i = 0; i < SDL_GetNumAudioDrivers(); ++i) {
        const std::string name = SDL_GetAudioDriver(i);
        if ((name == "pulseaudio" && noPulse) || (name == "alsa" && noCard)) {
            left = true;
            continue;
        }
        // disk and dummy are only ever used when named.
        if (name == "disk" || name == "dummy") continue;
        list += (list.empty() ? "" : ",") + name;
    }
    if (left && !list.empty()) SDL_SetHint(SDL_HINT_AUDIODRIVER, list.c_str());
}

}  // namespace

SdlAudio::~SdlAudio() { close(); }

bool SdlAudio::open(std::string* why) {
    if (open_) return true;
    // A device decodeSound opened for itself would stand in the way.
    closeDecoderAudio();
    leaveOutAbsentDrivers();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        if (why) *why = std::string("no audio: ") + SDL_GetError();
        return false;
    }
    Mix_Init(MIX_INIT_MP3);
    // Only the rate may change: a larger buffer would delay every note.
    int result = -1;
    for (int frames : {kBufferFrames, kFallbackBufferFrames}) {
        result = Mix_OpenAudioDevice(kRate, AUDIO_S16SYS, 2, frames, nullptr, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
        if (result == 0) break;
    }
    if (result != 0) {
        if (why) *why = std::string("no audio device: ") + Mix_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    Uint16 format = 0;
    int channels = 0;
    Mix_QuerySpec(&rate_, &format, &channels);
    frameBytes_ = std::max(1, static_cast<int>(SDL_AUDIO_BITSIZE(format)) / 8 * channels);
    Mix_AllocateChannels(kChannels);
    Mix_SetPostMix(&SdlAudio::postMix, this);
    open_ = true;
    return true;
}

void SdlAudio::postMix(void* self, std::uint8_t*, int len) {
    auto* audio = static_cast<SdlAudio*>(self);
    audio->callbackFrames_.store(len / audio->frameBytes_);
}

void SdlAudio::close() {
    if (open_) {
        Mix_HaltChannel(-1);
        Mix_SetPostMix(nullptr, nullptr);
    }
    for (auto& [id, chunk] : chunks_) {
        if (chunk) Mix_FreeChunk(chunk);
    }
    chunks_.clear();
    byName_.clear();
    if (open_) {
        Mix_CloseAudio();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        open_ = false;
    }
}

SoundId SdlAudio::load(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    auto known = byName_.find(name);
    if (known != byName_.end()) return known->second;
    std::string why;
    Mix_Chunk* chunk = nullptr;
    if (bytes.empty() || soundLooksTruncated(bytes, &why)) {
        if (!why.empty()) logWarn("audio", "\"" + name + "\": " + why);
        return 0;
    }
    if (open_) {
        SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
        // SDL_mixer 2.6 leaves the stream open on some failures even when
        // asked to close it, so close it here.
        chunk = rw ? Mix_LoadWAV_RW(rw, 0) : nullptr;
        if (rw) SDL_RWclose(rw);
        if (chunk && chunk->alen == 0) {
            Mix_FreeChunk(chunk);
            chunk = nullptr;
        }
        if (!chunk) return 0;
    } else if (!decodeSound(bytes, &why)) {
        // Silent, but a broken file is still reported as broken.
        return 0;
    }
    SoundId id = next_++;
    chunks_.emplace(id, chunk);
    byName_.emplace(name, id);
    return id;
}

void SdlAudio::play(SoundId id, bool loop, float pitch, float pan, float gain) {
    if (!open_) return;
    auto it = chunks_.find(id);
    if (it == chunks_.end() || !it->second) return;
    if (pitch != 1.0f && !pitchNoted_) {
        // SDL_mixer has no resampling per channel; the game only uses 1.0.
        logInfo("audio", "pitch other than 1 is played at 1");
        pitchNoted_ = true;
    }
    // Pick the channel ourselves so its volume and panning are set before
    // the note starts; channels only ever become free behind our back.
    int channel = -1;
    for (int c = 0; c < kChannels && channel < 0; ++c) {
        if (!Mix_Playing(c)) channel = c;
    }
    if (channel < 0) {
        channel = Mix_GroupOldest(-1);
        if (channel < 0) channel = 0;
        Mix_HaltChannel(channel);
        ++stolen_;
    }
    float g = std::isnan(gain) ? 1.0f : std::clamp(gain, 0.0f, 1.0f);
    Mix_Volume(channel, static_cast<int>(std::lround(g * MIX_MAX_VOLUME)));
    PanVolumes volumes = panVolumes(pan);
    Mix_SetPanning(channel, volumes.left, volumes.right);
    if (Mix_PlayChannel(channel, it->second, loop ? -1 : 0) < 0) {
        logWarn("audio", std::string("cannot play: ") + Mix_GetError());
    }
}

void SdlAudio::haltAll() {
    // Nothing resumes a paused sound, so a paused one would hold its channel
    // for good; halting sounds the same.
    if (open_) Mix_HaltChannel(-1);
}

}  // namespace engine
