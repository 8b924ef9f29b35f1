#include "engine/backend/sdl/SdlCapture.h"

#include <SDL.h>
#include <pthread.h>
#include <time.h>

#include <algorithm>
#include <chrono>

#include "engine/input/PlayedNotes.h"

#if MELKEY_HAVE_PULSE
#include <cstdlib>

#include "engine/backend/pulse/PulseCapture.h"
#endif

namespace engine {

namespace {

constexpr int kRate = 48000;
// How long the analysis thread waits for a block before it looks whether
// it should stop.
constexpr long kWaitNanoseconds = 50'000'000;
// Samples later than their count allows by this much: the stream had stopped.
constexpr double kGapSeconds = 0.2;
// How far the start may move forward with each block.
constexpr double kCreepSeconds = 0.001;

void captureCallback(void* user, Uint8* stream, int bytes) {
    static_cast<SdlCapture*>(user)->captured(reinterpret_cast<const float*>(stream),
                                             bytes / static_cast<int>(sizeof(float)));
}

#if MELKEY_HAVE_PULSE
void pulseHandler(void* user, const float* samples, int count) {
    static_cast<SdlCapture*>(user)->captured(samples, count);
}

// As SDL's own choice of driver: PulseAudio unless SDL_AUDIODRIVER names another.
bool pulseAsked() {
    const char* asked = std::getenv("SDL_AUDIODRIVER");
    return !asked || !*asked || std::string(asked) == "pulseaudio" || std::string(asked) == "pulse";
}
#endif

}  // namespace

void SdlCapture::PulseDeleter::operator()(PulseCapture* capture) const {
#if MELKEY_HAVE_PULSE
    delete capture;
#else
    (void)capture;
#endif
}

SdlCapture::SdlCapture(NoteQueue& queue, std::function<double()> clock, const HeardNotes::Settings& settings)
    : queue_(queue), clock_(std::move(clock)), notes_(settings) {
    sem_init(&ready_, 0, 0);
}

std::vector<std::string> SdlCapture::deviceNames() {
    std::vector<std::string> names;
    // SDL lists devices only while its audio is up: the game's own sound may
    // go past SDL (PulseAudio directly), so it is brought up for the list.
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return names;
    const int n = SDL_GetNumAudioDevices(1);
    for (int i = 0; i < n; ++i) {
        if (const char* name = SDL_GetAudioDeviceName(i, 1)) names.emplace_back(name);
    }
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return names;
}

std::unique_ptr<SdlCapture> SdlCapture::open(const std::string& device, NoteQueue& queue, std::function<double()> clock,
                                             std::string* why, HeardNotes::Settings settings) {
    auto fail = [why](const std::string& text) {
        if (why) *why = text;
        return nullptr;
    };
    settings.rate = kRate;
    std::unique_ptr<SdlCapture> capture(new SdlCapture(queue, std::move(clock), settings));
    if (!capture->notes_.ok()) return fail("the pitch detector could not be made");
#if MELKEY_HAVE_PULSE
    if (pulseAsked()) {
        capture->pulse_.reset(new PulseCapture());
        std::string whyNot;
        const bool monitors = SDL_GetHintBoolean(SDL_HINT_AUDIO_INCLUDE_MONITORS, SDL_FALSE) == SDL_TRUE;
        const PulseCapture::Opened opened =
            capture->pulse_->open(device, monitors, kRate, capture->notes_.hop(), pulseHandler, capture.get(), &whyNot);
        if (opened == PulseCapture::Opened::Yes) {
            capture->name_ = device.empty() ? "the default capture device" : device;
            capture->thread_ = std::thread([c = capture.get()] { c->analyse(); });
            return capture;
        }
        capture->pulse_.reset();
        if (opened == PulseCapture::Opened::NoDevice) return fail(whyNot);
        // No server: SDL's other drivers may still capture.
    }
#endif
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return fail(std::string("no sound system: ") + SDL_GetError());
    capture->audioInit_ = true;
    if (!device.empty()) {
        const std::vector<std::string> names = deviceNames();
        if (std::find(names.begin(), names.end(), device) == names.end()) {
            std::string known;
            for (const std::string& n : names) known += (known.empty() ? "" : ", ") + ("\"" + n + "\"");
            return fail("no capture device \"" + device + "\" (there " +
                        (names.empty() ? std::string("is none") : "are " + known) + ")");
        }
    } else if (SDL_GetNumAudioDevices(1) == 0) {
        return fail("no capture device");
    }
    SDL_AudioSpec want{};
    want.freq = kRate;
    want.format = AUDIO_F32SYS;
    want.channels = 1;
    want.samples = static_cast<Uint16>(capture->notes_.hop());
    want.callback = captureCallback;
    want.userdata = capture.get();
    SDL_AudioSpec got{};
    // No changes allowed: SDL converts whatever the device has to this.
    capture->device_ = SDL_OpenAudioDevice(device.empty() ? nullptr : device.c_str(), 1, &want, &got, 0);
    if (capture->device_ == 0) {
        return fail("the capture device " + (device.empty() ? std::string("(the default)") : "\"" + device + "\"") +
                    " cannot be opened: " + SDL_GetError());
    }
    capture->name_ = device.empty() ? "the default capture device" : device;
    capture->thread_ = std::thread([c = capture.get()] { c->analyse(); });
    SDL_PauseAudioDevice(capture->device_, 0);
    return capture;
}

SdlCapture::~SdlCapture() {
    // The callback stops before the thread it feeds.
    if (device_) SDL_CloseAudioDevice(device_);
    pulse_.reset();
    stop_.store(true);
    sem_post(&ready_);
    if (thread_.joinable()) thread_.join();
    sem_destroy(&ready_);
    if (audioInit_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void SdlCapture::captured(const float* samples, int count) {
    const double end = clock_();
    int done = 0;
    while (done < count) {
        Block block;
        block.count = std::min(Block::kMax, count - done);
        std::copy(samples + done, samples + done + block.count, block.samples);
        block.time = end - static_cast<double>(count - done) / rate_;
        if (!blocks_.push(block)) {
            dropped_.fetch_add(static_cast<std::uint64_t>(count - done), std::memory_order_relaxed);
            return;
        }
        done += block.count;
    }
    // Wakes the analysis at once (an atomic count, no lock).
    sem_post(&ready_);
}

void SdlCapture::gameSoundStarted(double when, int midi, double seconds) {
    gameSounds_.push(GameSound{when, midi, seconds});
}

void SdlCapture::analyse() {
    // Named, so its cost can be read per thread (top -H, /proc/PID/task).
    pthread_setname_np(pthread_self(), "melkey-listen");
    const int hop = notes_.hop();
    std::vector<float> pending(static_cast<std::size_t>(hop));
    int filled = 0;
    double hopTime = 0;
    // Samples are timed by their count from a start time, the earliest the
    // recent callbacks' stamps allow: a callback comes after its samples,
    // late by however long SDL and the server held them, and sometimes
    // several come at once. A stream that stopped (an idle monitor delivers
    // nothing) starts its count again.
    double start = 0;
    std::uint64_t counted = 0;
    bool timed = false;
    Block block;
    HeardNote heard[2];
    while (!stop_.load()) {
        bool any = false;
        while (blocks_.pop(block)) {
            any = true;
            for (GameSound sound; gameSounds_.pop(sound);)
                notes_.gameSoundStarted(sound.when, sound.midi, sound.seconds);
            const double earliest = block.time - static_cast<double>(counted) / rate_;
            if (!timed || earliest > start + kGapSeconds) {
                counted = 0;
                start = block.time;
                timed = true;
            } else {
                // Samples the server dropped make the count fall behind: the
                // start creeps forward unless a stamp holds it back.
                start = std::min(earliest, start + kCreepSeconds);
            }
            for (int i = 0; i < block.count; ++i) {
                if (filled == 0) hopTime = start + static_cast<double>(counted + static_cast<std::uint64_t>(i)) / rate_;
                pending[static_cast<std::size_t>(filled++)] = block.samples[i];
                if (filled < hop) continue;
                filled = 0;
                const int n = notes_.feed(pending.data(), hopTime, heard);
                for (int k = 0; k < n; ++k) {
                    InputEvent event;
                    event.kind = heard[k].down ? InputEvent::Kind::NoteDown : InputEvent::Kind::NoteUp;
                    event.note = heard[k].note;
                    // The instrument sounded the note already.
                    event.velocity = 0;
                    queue_.push(event);
                    if (heard[k].down) notesHeard_.fetch_add(1);
                }
            }
            counted += static_cast<std::uint64_t>(block.count);
            echoesIgnored_.store(notes_.echoesIgnored());
        }
        if (!any) {
            timespec until{};
            clock_gettime(CLOCK_REALTIME, &until);
            until.tv_nsec += kWaitNanoseconds;
            if (until.tv_nsec >= 1'000'000'000) {
                until.tv_sec += 1;
                until.tv_nsec -= 1'000'000'000;
            }
            sem_timedwait(&ready_, &until);
        }
    }
}

}  // namespace engine
