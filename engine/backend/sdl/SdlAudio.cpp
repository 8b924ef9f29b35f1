#include "engine/backend/sdl/SdlAudio.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <unistd.h>
#if MELKEY_HAVE_PULSE && defined(__linux__)
#include <dlfcn.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "engine/backend/common/SoundChecks.h"
#include "engine/backend/common/SoundDecoder.h"
#include "engine/backend/sdl/SdlLog.h"
#include "engine/base/Log.h"
#ifdef __EMSCRIPTEN__
#include "engine/backend/web/WebAudio.h"
#endif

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
// start one), ALSA and sndio where there is no sound card (ALSA reads its
// whole configuration looking for devices, a tenth of a second of start-up,
// and both write their failure to stderr).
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
        // sndio plays through ALSA here, and says so on stderr when it fails.
        if ((name == "pulseaudio" && noPulse) || ((name == "alsa" || name == "sndio") && noCard)) {
            left = true;
            continue;
        }
        // disk and dummy are only ever used when named.
        if (name == "disk" || name == "dummy") continue;
        list += (list.empty() ? "" : ",") + name;
    }
    if (left && !list.empty()) SDL_SetHint(SDL_HINT_AUDIODRIVER, list.c_str());
}

#if MELKEY_HAVE_PULSE && defined(__linux__)
void quietAlsa(const char*, int, const char*, int, const char*, ...) {}
#endif

// ALSA writes its own errors (a missing card, its configuration's
// complaints) straight to stderr, where a parent sees them as the game's;
// the failure that matters is logged by us. libasound is reached at run
// time so the game needs it only where SDL would load it anyway, and stays
// loaded so SDL's ALSA driver shares the handler.
void silenceAlsa() {
#if MELKEY_HAVE_PULSE && defined(__linux__)
    static bool done = false;
    if (done) return;
    done = true;
    void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_GLOBAL);
    if (!alsa) return;
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    using SetHandler = int (*)(Handler);
    if (auto set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler"))) set(&quietAlsa);
#endif
}

// How fast the audio clock follows what the callbacks see: over about 100
// callbacks (half a second), which smooths their jitter to a fraction of a
// millisecond and still follows a device clock that runs a little fast or
// slow. A jump of more than this many seconds (the device stalled) is taken
// at once.
constexpr double kClockFollow = 0.01;
// The clock of the frame our PulseAudio stream's server reads follows five
// times as fast: the server's sink runs a little off the wall clock's pace
// (up to a few hundred frames a second), and at 0.01 the clock lagged it by
// up to a millisecond, placing keys' notes that much nearer to what the
// server was already reading. Its requests jitter by a few frames only.
constexpr double kReadClockFollow = 0.05;
constexpr double kClockJump = 0.02;
// Beyond two buffers (a callback may come just after a play call and mix the
// next buffer in the same breath), margin for a play call that comes late:
// a busy machine holds a frame up by a few milliseconds now and then, and a
// note placed late would lose its spacing. About 19 ms in all at 256-frame
// buffers, a fixed delay no ear hears against the lit key.
constexpr double kLeadMarginSeconds = 0.008;
// A tune's note on our PulseAudio stream: this long after its due time on
// the clock of the frame the server reads. About the lead above (two
// 256-frame buffers and the margin) and the frames queued at a request at
// the smallest buffer, where the note went before; it no longer changes
// with the buffer.
constexpr double kTimedLeadSeconds = 0.020;
// An input's sound waits one device request and this long after its arrival:
// the game handles a key in well under a millisecond.
constexpr double kInputMarginSeconds = 0.001;
// On our PulseAudio stream an input's note is mixed into the frames queued:
// it starts this long after its arrival on the clock of the frame the server
// reads, or, handled later than that allows, kInputReachSeconds after now.
// Frames written again reach the server in well under kQueueMarginSeconds
// (and a sink that read them already is rewound by the server). The offset
// is the reach and the half millisecond a MIDI note takes from JACK's cycle
// to the play call (0.42 ms median, 0.55 p90), so most notes wait the same.
constexpr double kInputOffsetSeconds = 0.0015;
constexpr double kInputReachSeconds = 0.001;
constexpr double kQueueMarginSeconds = 0.001;

}  // namespace

SdlAudio::~SdlAudio() { close(); }

bool SdlAudio::open(std::uint64_t clockStart, double tickSeconds, std::string* why) {
    if (open_) return true;
    // SDL's drivers write their failures to the standard error otherwise.
    routeSdlLog();
    clockStart_ = clockStart;
    tickSeconds_ = tickSeconds;
#ifdef __EMSCRIPTEN__
    if (openWeb()) return true;
#endif
    if (openPulse()) return true;
    std::string sdlWhy;
    if (openSdl(&sdlWhy)) return true;
    logDebug("audio", sdlWhy);
    // The last driver's error means nothing to a parent.
    if (why) *why = "no sound: no sound server or sound card was found";
    return false;
}

void SdlAudio::PulseDeleter::operator()(PulseOutput* stream) const {
#if MELKEY_HAVE_PULSE
    delete stream;
#else
    (void)stream;
#endif
}

bool SdlAudio::openPulse() {
#if MELKEY_HAVE_PULSE
    // The player's choice of driver, not the list leaveOutAbsentDrivers made.
    const char* asked = std::getenv("SDL_AUDIODRIVER");
    if (asked && *asked && std::string(asked) != "pulseaudio" && std::string(asked) != "pulse") return false;
    if (!pulseServerMayListen()) return false;
    mixer_ = std::make_unique<Mixer>(kRate);
    rate_ = kRate;
    pulse_.reset(new PulseOutput());
    PulseOutput::Source source;
    source.render = [](void* self, std::int16_t* out, int frames, int queued) {
        static_cast<SdlAudio*>(self)->mix(out, frames, true, queued);
    };
    source.sounding = [](void* self) { return static_cast<SdlAudio*>(self)->mixer_->busyVoices() > 0; };
    source.remix = [](void* self, std::int16_t* out, int capacity) {
        return static_cast<SdlAudio*>(self)->remixQueued(out, capacity);
    };
    source.self = this;
    std::string why;
    // A server that hangs is waited for silently: SDL's drivers would wait
    // on it without end.
    if (pulse_->open(kRate, source, &why, true)) {
        open_ = true;
        return true;
    }
    logInfo("audio", why + "; trying SDL's drivers");
    pulse_.reset();
    mixer_.reset();
    rate_ = 0;
#endif
    return false;
}

bool SdlAudio::openSdl(std::string* why) {
    // A device decodeSound opened for itself would stand in the way.
    closeDecoderAudio();
    leaveOutAbsentDrivers();
    silenceAlsa();
#ifndef __EMSCRIPTEN__
    if (sdlServerHangs()) {
        // SDL's driver would wait on the server without end: the game goes on
        // silently, and the watcher opens the device once the server answers.
        logWarn("audio", "the sound server does not answer: the game goes on silently until it does");
        rate_ = kRate;
        mixer_ = std::make_unique<Mixer>(rate_);
        // The audio clock starts now, so that the silent clock keeps notes
        // due meanwhile on their frames.
        const double now = static_cast<double>(SDL_GetPerformanceCounter() - clockStart_) * tickSeconds_;
        frameAtZero_.store(-now * rate_);
        clockKnown_.store(true);
        sdlMode_ = SdlMode::Gone;
        open_ = true;
        startSdlWatch(false);
        return true;
    }
#endif
    if (!openSdlDevice(0, why)) return false;
    Uint16 format = 0;
    int channels = 0;
    Mix_QuerySpec(&rate_, &format, &channels);
    mixer_ = std::make_unique<Mixer>(rate_);
#ifdef __EMSCRIPTEN__
    // The page is built without threads; a browser's audio does not go away.
    sdlMode_ = SdlMode::Live;
#else
    // Playing once it asks for sound steadily, as after a reopen.
    sdlMode_ = SdlMode::Rejoining;
#endif
    Mix_HookMusic(&SdlAudio::fill, this);
    open_ = true;
    {
        std::lock_guard<std::mutex> hold(sdlLock_);
        sdlUsable_ = true;
    }
#ifndef __EMSCRIPTEN__
    startSdlWatch(true);
#endif
    return true;
}

#ifdef __EMSCRIPTEN__
bool SdlAudio::openWeb() {
    if (!web::audioAvailable()) return false;
    rate_ = web::audioRate();
    web_ = true;
    open_ = true;
    return true;
}

bool SdlAudio::openWebDecoder() {
    if (webDecoderOpen_) return true;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    Mix_Init(MIX_INIT_MP3);
    // Decoded into the worklet's format: 16-bit stereo at its rate.
    if (Mix_OpenAudioDevice(rate_, AUDIO_S16SYS, 2, 4096, nullptr, 0) != 0) {
        logWarn("audio", std::string("no decoder for sounds: ") + Mix_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    Mix_AllocateChannels(0);
    webDecoderOpen_ = true;
    return true;
}
#endif

#ifdef __EMSCRIPTEN__
std::uint32_t SdlAudio::startWeb(const SoundStart& s, bool timed, double fromNow) {
    auto it = pcm_.find(s.id);
    if (it == pcm_.end() || it->second.empty()) return 0;
    const SideGains gains = sideGains(s.pan, s.gain);
    const std::uint32_t tag = nextTag_++;
    web::audioPlay(s.id, gains.left, gains.right, s.loop, timed, fromNow, tag);
    return tag;
}
#endif

std::string SdlAudio::driver() const {
    if (!open_) return {};
#ifdef __EMSCRIPTEN__
    if (web_) return "audioworklet";
#endif
    if (pulse_) return "pulseaudio";
    const char* name = SDL_GetCurrentAudioDriver();
    // Open, waiting for a server that hangs.
    return name ? name : "no device yet";
}

bool SdlAudio::ownPulseStream() const { return open_ && pulse_ != nullptr; }

void SdlAudio::fill(void* self, std::uint8_t* stream, int len) {
    auto* audio = static_cast<SdlAudio*>(self);
    auto* out = reinterpret_cast<std::int16_t*>(stream);
    const int frames = len / 4;
    const SdlMode mode = audio->sdlMode_.load(std::memory_order_acquire);
    // The silent clock renders meanwhile: this buffer stays silent.
    if (mode == SdlMode::Gone || audio->rendering_.exchange(true, std::memory_order_acquire)) {
        SDL_memset(stream, 0, static_cast<std::size_t>(len));
        return;
    }
    if (mode == SdlMode::Live || !audio->clockKnown_.load(std::memory_order_acquire)) {
        audio->mix(out, frames);
    } else {
        // A device that starts after a pause of its own: the frames the
        // wall clock says it missed pass silently first, so notes due
        // meanwhile keep their frames instead of coming out together.
        audio->renderSilentlyToNow();
        audio->mix(out, frames, false);
    }
    audio->rendering_.store(false, std::memory_order_release);
}

void SdlAudio::mix(std::int16_t* out, int frames, bool followClock, int queued) {
    const std::uint64_t began = SDL_GetPerformanceCounter();
    const double now = static_cast<double>(began - clockStart_) * tickSeconds_;
    const double rate = rate_;
    const bool fresh = !clockKnown_.load(std::memory_order_relaxed);
    // A clock seen at this callback, followed slowly, or taken at once
    // when fresh or far off.
    auto follow = [&](std::atomic<double>& atZero, double seen, bool known, double pace) {
        double value = atZero.load(std::memory_order_relaxed);
        if (!known || std::fabs(seen - value) > kClockJump * rate) {
            value = seen;
        } else if (followClock) {
            value += (seen - value) * pace;
        }
        atZero.store(value, std::memory_order_release);
    };
    // This buffer's first frame is being asked for now.
    follow(frameAtZero_, static_cast<double>(mixer_->clock()) - now * rate, !fresh, kClockFollow);
    clockKnown_.store(true, std::memory_order_release);
    if (queued >= 0) {
        // The server reads `queued` frames before this buffer's first.
        follow(readAtZero_, static_cast<double>(mixer_->clock() - queued) - now * rate,
               !fresh && readKnown_.load(std::memory_order_relaxed), kReadClockFollow);
        readKnown_.store(true, std::memory_order_release);
    }
    mixer_->render(out, frames);
    callbackFrames_.store(frames, std::memory_order_relaxed);
    const std::uint64_t ended = SDL_GetPerformanceCounter();
    const std::uint64_t cost = ended - began;
    if (const MixWatch* watch = mixWatch_.load(std::memory_order_acquire)) {
        watch->call(watch->self, now, static_cast<double>(ended - clockStart_) * tickSeconds_);
    }
    callbacks_.fetch_add(1, std::memory_order_relaxed);
    costTicks_.fetch_add(cost, std::memory_order_relaxed);
    if (cost > worstTicks_.load(std::memory_order_relaxed)) worstTicks_.store(cost, std::memory_order_relaxed);
}

SdlAudio::CallbackCost SdlAudio::callbackCost() const {
    CallbackCost c;
    c.callbacks = callbacks_.load();
    c.seconds = static_cast<double>(costTicks_.load()) * tickSeconds_;
    c.worst = static_cast<double>(worstTicks_.load()) * tickSeconds_;
    return c;
}

std::int64_t SdlAudio::scheduleLead() const {
    int buffer = callbackFrames_.load();
    if (buffer <= 0) buffer = kFallbackBufferFrames;
    // A tune's notes wait as long on our smaller PulseAudio requests as on
    // SDL's buffers: the margin is what keeps them on their frames when the
    // machine is busy, and no ear hears a fixed delay against the lit key.
    if (pulse_) buffer = std::max(pulse_->requestFrames(), kBufferFrames);
    return 2 * static_cast<std::int64_t>(buffer) + static_cast<std::int64_t>(std::lround(kLeadMarginSeconds * rate_));
}

std::int64_t SdlAudio::inputLead() const {
    int request = pulse_ ? pulse_->requestFrames() : callbackFrames_.load();
    if (request <= 0) request = kFallbackBufferFrames;
    return request + static_cast<std::int64_t>(std::lround(kInputMarginSeconds * rate_));
}

std::int64_t SdlAudio::readFrame(double when) const {
    if (!clockKnown_.load(std::memory_order_acquire) || !readKnown_.load(std::memory_order_acquire)) {
        return Mixer::kAsSoonAsPossible;
    }
    return std::llround(when * rate_ + readAtZero_.load(std::memory_order_acquire));
}

int SdlAudio::remixQueued(std::int16_t* out, int capacity) {
    const double now = static_cast<double>(SDL_GetPerformanceCounter() - clockStart_) * tickSeconds_;
    const std::int64_t read = readFrame(now);
    // Not known yet: nothing already queued is touched.
    const std::int64_t earliest =
        read == Mixer::kAsSoonAsPossible ? mixer_->clock() : read + std::lround(kQueueMarginSeconds * rate_);
    return mixer_->remix(out, capacity, earliest).frames;
}

std::int64_t SdlAudio::inputFrame(double arrival) const {
    const double now = static_cast<double>(SDL_GetPerformanceCounter() - clockStart_) * tickSeconds_;
    const std::int64_t frame = readFrame(arrival);
    if (frame == Mixer::kAsSoonAsPossible) return frame;
    // The clock runs on the wall clock between requests; past the frames
    // rendered, the server has not read on as it says (a sink that holds a
    // new stream behind the silence it rendered ahead, a stall): the note
    // goes straight after what is queued, the next frame the server reads.
    const std::int64_t readNow = readFrame(now);
    if (readNow >= mixer_->clock()) return Mixer::kAsSoonAsPossible;
    return std::max(frame + std::lround(kInputOffsetSeconds * rate_),
                    readNow + std::lround(kInputReachSeconds * rate_));
}

std::uint32_t SdlAudio::startQueued(const SoundStart& s, double when) {
#if MELKEY_HAVE_PULSE
    struct Start {
        SdlAudio* audio;
        const SoundStart* sound;
        double when;
        std::uint32_t tag;
    } call{this, &s, when, 0};
    const PulseOutput::Placed placed = pulse_->playQueued(
        [](void* self, bool atFront) {
            auto* c = static_cast<Start*>(self);
            const std::int64_t frame = atFront           ? Mixer::kAsSoonAsPossible
                                       : c->sound->timed ? c->audio->timedFrame(c->when)
                                                         : c->audio->inputFrame(c->when);
            c->tag = c->audio->start(*c->sound, frame);
            return c->tag != 0;
        },
        &call);
    // The stream was corked after the caller found it running.
    if (placed == PulseOutput::Placed::Resting) return startWaking(s);
    // The silence queued gave way to the note: frames rendered now are heard
    // a buffer sooner than before, so the next request takes the clock anew.
    if (placed == PulseOutput::Placed::AtFront) clockKnown_.store(false, std::memory_order_release);
    return call.tag;
#else
    (void)when;
    return start(s, Mixer::kAsSoonAsPossible);
#endif
}

std::int64_t SdlAudio::frameFor(double when) const {
    if (!clockKnown_.load(std::memory_order_acquire)) return Mixer::kAsSoonAsPossible;
    double frame = when * rate_ + frameAtZero_.load(std::memory_order_acquire);
    return static_cast<std::int64_t>(std::llround(frame)) + scheduleLead();
}

void SdlAudio::close() {
    settle();
#ifdef __EMSCRIPTEN__
    if (web_) {
        web::audioHaltAll();
        web_ = false;
        open_ = false;
    }
#endif
    if (pulse_) {
#if MELKEY_HAVE_PULSE
        pulse_->close();
#endif
        pulse_.reset();
        open_ = false;
    }
    if (open_) {
        stopSdlWatch();
        open_ = false;
    }
    mixer_.reset();
    pcm_.clear();
    awaiting_.clear();
    byName_.clear();
}

SoundId SdlAudio::load(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    auto known = byName_.find(name);
    if (known != byName_.end()) return known->second;
    SoundFault fault = SoundFault::None;
    if (bytes.empty() || soundLooksTruncated(bytes, &fault)) {
        if (fault != SoundFault::None) logWarn("audio", "\"" + name + "\": " + soundFaultText(fault));
        return 0;
    }
    // The length is read before anything is decoded (the player has said why).
    if (soundTooLongToDecode(bytes)) return 0;
    std::vector<std::int16_t> samples;
#ifdef __EMSCRIPTEN__
    const bool webDecode = web_ && openWebDecoder();
    if (web_ && !webDecode) return 0;
#else
    const bool webDecode = false;
#endif
    if (pulse_) {
        // SDL_mixer decodes only beside an open device: its stand-in on
        // SDL's dummy driver stays open until settle().
        std::string why;
        std::optional<Pcm> pcm = decodeSound(bytes, &why);
        decoderOpen_ = true;
        if (!pcm) {
            if (!why.empty()) logWarn("audio", "\"" + name + "\": " + why);
            return 0;
        }
        samples = std::move(pcm->samples);
    } else if (open_ || webDecode) {
        std::lock_guard<std::mutex> hold(sdlLock_);
        if (!sdlUsable_ && !webDecode) {
            // SDL_mixer decodes only beside its device, which the watcher
            // is opening again: decoded when first played with one.
            const SoundId id = next_++;
            awaiting_.emplace(id, bytes);
            byName_.emplace(name, id);
            return id;
        }
        if (!decodeWithSdl(bytes, samples)) return 0;
    } else if (!decodeSound(bytes)) {
        // Silent, but a broken file is still reported as broken.
        return 0;
    }
    SoundId id = next_++;
#ifdef __EMSCRIPTEN__
    if (web_) {
        // A note starts on its first sample of sound, as on the desktop.
        web::trimLeadingFrames(samples, web::mp3LeadingFrames(bytes, rate_));
        web::audioLoad(id, samples);
    }
#endif
    pcm_.emplace(id, std::move(samples));
    byName_.emplace(name, id);
    return id;
}

bool SdlAudio::decodeWithSdl(const std::vector<std::uint8_t>& bytes, std::vector<std::int16_t>& samples) {
    const std::vector<std::uint8_t> sized = withKnownWavSizes(bytes);
    SDL_RWops* rw = SDL_RWFromConstMem(sized.data(), static_cast<int>(sized.size()));
    // SDL_mixer 2.6 leaves the stream open on some failures even when
    // asked to close it, so close it here.
    Mix_Chunk* chunk = rw ? Mix_LoadWAV_RW(rw, 0) : nullptr;
    if (rw) SDL_RWclose(rw);
    if (!chunk) return false;
    // The chunk is in the device's format: 16-bit stereo at rate_.
    samples.resize(chunk->alen / sizeof(std::int16_t) / 2 * 2);
    if (!samples.empty()) SDL_memcpy(samples.data(), chunk->abuf, samples.size() * sizeof(std::int16_t));
    Mix_FreeChunk(chunk);
    return !samples.empty();
}

std::map<SoundId, std::vector<std::int16_t>>::iterator SdlAudio::decodeAwaited(SoundId id) {
    auto awaited = awaiting_.find(id);
    if (awaited == awaiting_.end()) return pcm_.end();
    std::vector<std::int16_t> samples;
    {
        std::lock_guard<std::mutex> hold(sdlLock_);
        if (!sdlUsable_) return pcm_.end();
        if (!decodeWithSdl(awaited->second, samples)) {
            logWarn("audio", "\"" + nameOf(id) + "\": not a sound");
            samples.clear();
        }
    }
    awaiting_.erase(awaited);
    return pcm_.emplace(id, std::move(samples)).first;
}

std::uint32_t SdlAudio::start(const SoundStart& s, std::int64_t frame) {
    if (!open_) return 0;
    auto it = pcm_.find(s.id);
    if (it == pcm_.end()) it = decodeAwaited(s.id);
    if (it == pcm_.end() || it->second.empty()) return 0;
    if (s.pitch != 1.0f && !pitchNoted_) {
        // The mixer does not resample; the game only uses 1.0.
        logInfo("audio", "pitch other than 1 is played at 1");
        pitchNoted_ = true;
    }
    Mixer::Play p;
    p.sound = MixSound{it->second.data(), static_cast<std::int64_t>(it->second.size() / 2)};
    p.gains = sideGains(s.pan, s.gain);
    p.loop = s.loop;
    p.startFrame = frame;
    p.tag = nextTag_++;
    if (!mixer_->play(p)) {
        logWarn("audio", "too many sound commands at once: a sound was dropped");
        return 0;
    }
    return p.tag;
}

void SdlAudio::settle() {
#ifdef __EMSCRIPTEN__
    if (webDecoderOpen_) {
        // Its script processor would run on the main thread at rest.
        Mix_CloseAudio();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        webDecoderOpen_ = false;
    }
#endif
    if (!decoderOpen_) return;
    // The stand-in device's thread would wake the game at rest.
    closeDecoderAudio();
    decoderOpen_ = false;
}

void SdlAudio::wakeOutput() {
    // Its clock stood still while corked: the first callback takes it anew,
    // and this note starts on that callback's first frame.
#if MELKEY_HAVE_PULSE
    if (pulse_ && pulse_->wake()) clockKnown_.store(false, std::memory_order_release);
#endif
}

std::uint32_t SdlAudio::startWaking(const SoundStart& s) {
    // A stream at rest is woken with the note already waiting: it begins
    // the first buffer, written before the stream runs again, and that
    // buffer's render takes the clock afresh.
    clockKnown_.store(false, std::memory_order_release);
    const std::uint32_t tag = start(s, Mixer::kAsSoonAsPossible);
#if MELKEY_HAVE_PULSE
    pulse_->wake();
#endif
    return tag;
}

bool SdlAudio::outputResting() const { return pulse_ && pulse_->corked(); }

std::uint32_t SdlAudio::play(const SoundStart& s) {
#ifdef __EMSCRIPTEN__
    if (web_) {
        // The page places a timed note its fixed lead after its due time on
        // the audio clock, however late the timer that made it due.
        const double now = static_cast<double>(SDL_GetPerformanceCounter() - clockStart_) * tickSeconds_;
        return startWeb(s, s.timed, s.when - now);
    }
#endif
#if MELKEY_HAVE_PULSE
    // A tune's notes keep the buffer as it is, so none of them moves.
    if (pulse_ && s.timed) pulse_->noteTimed();
#endif
    if (outputResting()) return startWaking(s);
    // A tune's note on our own stream goes among the frames queued when its
    // place is there (a buffer grown during the tune queues past it).
    if (pulse_ && open_ && s.timed) return startQueued(s, s.when);
    wakeOutput();
    return start(s, open_ && s.timed ? timedFrame(s.when) : Mixer::kAsSoonAsPossible);
}

std::int64_t SdlAudio::timedFrame(double when) const {
    const std::int64_t frame = frameFor(when);
    const std::int64_t read = pulse_ ? readFrame(when) : Mixer::kAsSoonAsPossible;
    if (frame == Mixer::kAsSoonAsPossible || read == Mixer::kAsSoonAsPossible) return frame;
    // On our own stream a tune's note goes a fixed lead after its due time
    // on the clock of the frame the server reads, so it is heard as long
    // after it at any buffer: a grown buffer queues more, and its requests
    // are larger, and both would move the note. Where that is among the
    // frames queued, they are written again with it (startQueued); a note
    // played later than its lead allows goes just ahead of where the server
    // reads, as a key's note does.
    const double now = static_cast<double>(SDL_GetPerformanceCounter() - clockStart_) * tickSeconds_;
    return std::max(read + std::lround(kTimedLeadSeconds * rate_),
                    readFrame(now) + std::lround(kInputReachSeconds * rate_));
}

const std::string& SdlAudio::nameOf(SoundId id) const {
    static const std::string unknown;
    for (const auto& [name, sound] : byName_) {
        if (sound == id) return name;
    }
    return unknown;
}

std::uint32_t SdlAudio::playFrom(const SoundStart& s, double arrival) {
#ifdef __EMSCRIPTEN__
    // A note from input starts on the worklet's next block: its lead is
    // the browser's own.
    if (web_) return startWeb(s, false, 0.0);
#endif
    if (outputResting()) return startWaking(s);
    // Our own stream: into the frames queued, the same wait after every
    // arrival and the buffer, however large, not in it; or at the front of
    // a queue of silence.
    if (pulse_ && open_) return startQueued(s, arrival);
    wakeOutput();
    std::int64_t frame = open_ ? frameFor(arrival) : Mixer::kAsSoonAsPossible;
    if (frame != Mixer::kAsSoonAsPossible) {
        frame += inputLead() - scheduleLead();
        // Handled later than the lead allows: at once, not late.
        if (frame <= mixer_->clock()) frame = Mixer::kAsSoonAsPossible;
    }
    return start(s, frame);
}

void SdlAudio::haltAll() {
#ifdef __EMSCRIPTEN__
    if (web_) {
        web::audioHaltAll();
        return;
    }
#endif
    // Nothing resumes a paused sound, so a paused one would hold its voice
    // for good; halting sounds the same.
    if (open_ && !mixer_->pauseAll()) logWarn("audio", "too many sound commands at once: a pause was dropped");
}

}  // namespace engine
