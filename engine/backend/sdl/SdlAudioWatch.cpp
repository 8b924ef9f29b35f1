// SDL's own audio device kept playing while it comes and goes: opening and
// closing SDL_mixer's device, the watcher that notices a loss and reopens,
// and the silent clock that renders the mixer while no device does.
#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <thread>

#if MELKEY_HAVE_PULSE
#include "engine/backend/pulse/ServerCheck.h"
#endif
#include "engine/backend/sdl/SdlAudio.h"
#include "engine/base/Log.h"

namespace engine {
namespace {

double monotonicSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// How often the watcher looks, and how often the silent clock renders.
constexpr double kWatchSeconds = 0.02;
constexpr double kSilentStepSeconds = 0.01;
// A device plays steadily when, over this long, it asked for at least half
// the frames the wall clock passed (a device's first buffers come at once
// on opening and say nothing of what follows).
constexpr double kSteadySeconds = 0.1;
constexpr double kSteadyShare = 0.5;
// A device opened this long ago that does not ask for sound steadily yet is
// held by its server's sink (a null sink's 2 s of silence rendered ahead);
// the sink's clock is started afresh, within this long.
constexpr double kHeldSeconds = 0.15;
#if MELKEY_HAVE_PULSE
constexpr double kRestartSeconds = 0.5;
#endif
// The most frames rendered silently in one go.
constexpr int kSilentFrames = 2048;
// How long close() waits for a watcher that SDL holds (a hung server).
constexpr double kLeaveAfterSeconds = 1.0;
// The watcher's place, shared with it so that a watcher left behind in SDL
// never touches the audio it belonged to again.
constexpr int kOutsideSdl = 0, kInsideSdl = 1, kLeftBehind = 2, kFinished = 3;

}  // namespace

bool SdlAudio::openSdlDevice(int rate, std::string* why) {
    const bool first = !sdlSubsystem_;
    if (first && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        if (why) *why = std::string("no audio: ") + SDL_GetError();
        return false;
    }
    sdlSubsystem_ = true;
    Mix_Init(MIX_INIT_MP3);
    // Only the rate may change, and only at first (the mixer keeps its
    // rate across a reopen): a larger buffer would delay every note, and
    // the mixer writes 16-bit stereo.
    int result = -1;
    for (int frames : {kBufferFrames, kFallbackBufferFrames}) {
        result = Mix_OpenAudioDevice(rate > 0 ? rate : kRate, AUDIO_S16SYS, 2, frames, nullptr,
                                     rate > 0 ? 0 : SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
        if (result == 0) break;
    }
    if (result != 0) {
        if (why) *why = std::string("no audio device: ") + Mix_GetError();
        if (first) {
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            sdlSubsystem_ = false;
        }
        return false;
    }
    // SDL_mixer's own channels stay unused: the hook writes the whole buffer.
    Mix_AllocateChannels(0);
    return true;
}

void SdlAudio::closeSdlDevice() {
    {
        std::lock_guard<std::mutex> hold(sdlLock_);
        sdlUsable_ = false;
    }
    // The hook goes first (SDL's audio thread holds no lock while it waits
    // on its device), so the callback never runs on a closed mixer.
    Mix_HookMusic(nullptr, nullptr);
    Mix_CloseAudio();
}

int SdlAudio::onSdlEvent(void* self, SDL_Event* event) {
    // On SDL's audio thread: a flag for the watcher, nothing more.
    if (event->type == SDL_AUDIODEVICEREMOVED && !event->adevice.iscapture) {
        static_cast<SdlAudio*>(self)->sdlRemoved_.store(true, std::memory_order_relaxed);
    }
    return 0;
}

void SdlAudio::renderSilentlyToNow() {
    if (!clockKnown_.load(std::memory_order_acquire)) return;
    const double now = static_cast<double>(SDL_GetPerformanceCounter() - clockStart_) * tickSeconds_;
    // The frame the device would be asked for now, by the clock it last had.
    const double target = now * rate_ + frameAtZero_.load(std::memory_order_acquire);
    const int most = static_cast<int>(silentScratch_.size() / 2);
    for (double left = target - static_cast<double>(mixer_->clock()); left >= 1;
         left = target - static_cast<double>(mixer_->clock())) {
        mixer_->render(silentScratch_.data(), std::min(most, static_cast<int>(left)));
    }
}

bool SdlAudio::sdlServerHangs() {
#if MELKEY_HAVE_PULSE
    // Only where SDL's drivers may reach a server: the player's list, or
    // every driver.
    const char* asked = SDL_GetHint(SDL_HINT_AUDIODRIVER);
    const std::string drivers = asked ? asked : "";
    const bool mayReach =
        drivers.empty() || drivers.find("pulse") != std::string::npos || drivers.find("alsa") != std::string::npos;
    return mayReach && askPulseServer(kAnswerSeconds) == ServerAnswer::Silent;
#else
    return false;
#endif
}

void SdlAudio::startSdlWatch(bool deviceOpen) {
    sdlStartsOpen_ = deviceOpen;
    silentScratch_.assign(2 * kSilentFrames, 0);
    sdlRemoved_ = false;
    sdlPlaying_ = false;
    sdlWatcherPlace_ = std::make_shared<std::atomic<int>>(kOutsideSdl);
    SDL_AddEventWatch(&SdlAudio::onSdlEvent, this);
    sdlWatching_ = true;
    sdlClock_ = std::thread([this] { keepSdlClock(); });
    sdlWatcher_ = std::thread([this] { watchSdl(); });
}

void SdlAudio::stopSdlWatch() {
    if (sdlWatching_.exchange(false)) {
        if (sdlClock_.joinable()) sdlClock_.join();
        SDL_DelEventWatch(&SdlAudio::onSdlEvent, this);
        // A watcher in SDL's close or open of a hung server's device returns
        // only when the server does: the game ends without it.
        const double until = monotonicSeconds() + kLeaveAfterSeconds;
        for (int place = sdlWatcherPlace_->load(); place != kFinished; place = sdlWatcherPlace_->load()) {
            if (place == kInsideSdl && monotonicSeconds() >= until &&
                sdlWatcherPlace_->compare_exchange_strong(place, kLeftBehind)) {
                sdlWatcher_.detach();
                sdlMode_ = SdlMode::Gone;
                sdlPlaying_ = false;
                logWarn("audio", "the sound device does not answer: it is left as it is");
                return;
            }
            std::this_thread::sleep_for(std::chrono::duration<double>(kWatchSeconds));
        }
        if (sdlWatcher_.joinable()) sdlWatcher_.join();
    }
    if (sdlUsable_) closeSdlDevice();
    sdlMode_ = SdlMode::Gone;
    sdlPlaying_ = false;
    if (sdlSubsystem_) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        sdlSubsystem_ = false;
    }
}

void SdlAudio::keepSdlClock() {
    while (sdlWatching_.load()) {
        std::this_thread::sleep_for(std::chrono::duration<double>(kSilentStepSeconds));
        if (sdlMode_.load(std::memory_order_acquire) != SdlMode::Gone) continue;
        // Gone: the mixer goes on silently with the wall clock, so notes
        // due meanwhile pass on their frames instead of bursting out later.
        if (rendering_.exchange(true, std::memory_order_acquire)) continue;
        renderSilentlyToNow();
        rendering_.store(false, std::memory_order_release);
    }
}

void SdlAudio::restartHeldSinkOfSdl() {
#if MELKEY_HAVE_PULSE
    // Only SDL's drivers that play on a PulseAudio server (ALSA's through
    // its pulse plugin); elsewhere there is no server to ask.
    const char* name = SDL_GetCurrentAudioDriver();
    const std::string driver = name ? name : "";
    if (driver != "pulseaudio" && driver != "alsa") return;
    std::string what;
    restartHeldSink(kRestartSeconds, &what);
    logDebug("audio", "the sound device is held: " + what);
#endif
}

void SdlAudio::watchSdl() {
    // The last moments' callback counts, to tell a steady device.
    struct Look {
        double at = 0;
        std::uint64_t callbacks = 0;
    };
    std::array<Look, 32> looks{};
    std::size_t next = 0;
    const std::shared_ptr<std::atomic<int>> place = sdlWatcherPlace_;
    // Around SDL's calls that may wait on a hung server: false when close()
    // left this watcher behind meanwhile, and nothing of `this` may be used.
    auto enterSdl = [&] { place->store(kInsideSdl); };
    auto leaveSdl = [&] {
        int inside = kInsideSdl;
        return place->compare_exchange_strong(inside, kOutsideSdl);
    };
    // Opened here first (the server hung at the start): its return is news.
    bool first = sdlStartsOpen_, deviceOpen = sdlStartsOpen_, sinkRestarted = false;
    std::uint64_t seen = callbacks_.load();
    double lastCallback = monotonicSeconds(), rejoinedAt = lastCallback, lastTry = 0;
    auto steady = [&](double now) {
        const int buffer = std::max(callbackFrames_.load(), 1);
        for (std::size_t i = 0; i < looks.size(); ++i) {
            const Look& l = looks[(next + looks.size() - 1 - i) % looks.size()];
            if (l.at <= 0 || l.at < rejoinedAt) return false;
            if (now - l.at >= kSteadySeconds) {
                const double asked = static_cast<double>(callbacks_.load() - l.callbacks) * buffer;
                return asked >= kSteadyShare * (now - l.at) * rate_;
            }
        }
        return false;
    };
    // May wait on a hung server; the silent clock goes on meanwhile.
    auto goGone = [&](const std::string& why, bool say) {
        sdlMode_.store(SdlMode::Gone, std::memory_order_release);
        sdlPlaying_ = false;
        if (say)
            logWarn("audio", "the sound device went away (" + why + "): the game goes on silently until it is back");
        enterSdl();
        closeSdlDevice();
        if (!leaveSdl()) return false;
        deviceOpen = false;
        lastTry = monotonicSeconds();
        return true;
    };
    while (sdlWatching_.load()) {
        std::this_thread::sleep_for(std::chrono::duration<double>(kWatchSeconds));
        const double now = monotonicSeconds();
        const std::uint64_t callbacks = callbacks_.load();
        if (callbacks != seen) {
            seen = callbacks;
            lastCallback = now;
        }
        looks[next] = {now, callbacks};
        next = (next + 1) % looks.size();
        const bool removed = sdlRemoved_.exchange(false);
        const SdlMode mode = sdlMode_.load();
        if (mode == SdlMode::Live) {
            if (removed || now - lastCallback >= kStallSeconds) {
                if (!goGone(removed ? "SDL says it was removed" : "it stopped asking for sound", true)) return;
            }
            continue;
        }
        if (mode == SdlMode::Rejoining) {
            if (removed || now - rejoinedAt >= kFirstSoundSeconds) {
                // Said once at the start; a reopen that fails is no news.
                if (!goGone(removed ? "SDL says it was removed" : "it never asked for sound steadily", first)) return;
                first = false;
            } else if (steady(now)) {
                sdlMode_.store(SdlMode::Live, std::memory_order_release);
                sdlPlaying_ = true;
                lastCallback = now;
                if (!first) {
                    sdlReopened_.fetch_add(1);
                    const char* name = SDL_GetCurrentAudioDriver();
                    logInfo("audio", std::string("sound is back: SDL's ") + (name ? name : "") + " driver");
                }
                first = false;
            } else if (!sinkRestarted && now - rejoinedAt >= kHeldSeconds) {
                sinkRestarted = true;
                restartHeldSinkOfSdl();
            }
            continue;
        }
        if (deviceOpen || now - lastTry < kReopenSeconds) continue;
        // SDL's open would wait on a server that hangs: it is asked first.
        if (sdlServerHangs()) {
            lastTry = monotonicSeconds();
            continue;
        }
        lastTry = now;
        // The callback renders from the first buffer the device asks for.
        sdlMode_.store(SdlMode::Rejoining, std::memory_order_release);
        enterSdl();
        const bool opened = openSdlDevice(rate_, nullptr);
        if (!leaveSdl()) return;
        if (!opened) {
            sdlMode_.store(SdlMode::Gone, std::memory_order_release);
            continue;
        }
        deviceOpen = true;
        {
            std::lock_guard<std::mutex> hold(sdlLock_);
            sdlUsable_ = true;
        }
        Mix_HookMusic(&SdlAudio::fill, this);
        rejoinedAt = monotonicSeconds();
        sinkRestarted = false;
        sdlRemoved_ = false;
    }
    place->store(kFinished);
}

}  // namespace engine
