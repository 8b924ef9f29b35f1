#include "engine/mix/Mixer.h"

#include <algorithm>
#include <cmath>

namespace engine {
namespace {

std::int32_t toFixed(float gain) {
    if (!(gain > 0)) return 0;
    return static_cast<std::int32_t>(std::lround(std::min(gain, 1.0f) * 32768.0f));
}

}  // namespace

SideGains sideGains(float pan, float gain) {
    if (std::isnan(pan)) pan = 0;
    if (std::isnan(gain)) gain = 1;
    pan = std::clamp(pan, -1.0f, 1.0f);
    gain = std::clamp(gain, 0.0f, 1.0f);
    // Steps of 1/255, the panning scale the game's sounds were balanced on.
    SideGains g{gain, gain};
    if (pan > 0) g.left = gain * std::round(255.0f * (1 - pan)) / 255.0f;
    if (pan < 0) g.right = gain * std::round(255.0f * (1 + pan)) / 255.0f;
    return g;
}

Mixer::Mixer(int rate)
    : rate_(rate),
      attack_(static_cast<float>(1.0 - std::exp(-1.0 / (kAttackSeconds * rate)))),
      release_(static_cast<float>(std::exp(-1.0 / (kReleaseSeconds * rate)))),
      sums_(static_cast<std::size_t>(kHistoryFrames) * 2, 0),
      envelopes_(kHistoryFrames, 0.0f),
      gains_(kHistoryFrames, 1.0f) {}

bool Mixer::play(const Play& play) {
    Command c;
    c.kind = Command::Kind::Play;
    c.play = play;
    return commands_.push(c);
}

bool Mixer::pauseAll() {
    Command c;
    c.kind = Command::Kind::PauseAll;
    return commands_.push(c);
}

Mixer::Voice* Mixer::take(const Command& command, std::int64_t reach) {
    if (command.kind == Command::Kind::PauseAll) {
        // Nothing resumes a paused sound, so a paused voice is a free voice.
        for (Voice& v : voices_) v.busy = false;
        return nullptr;
    }
    const Play& p = command.play;
    if (!p.sound.samples || p.sound.frames <= 0) return nullptr;
    const bool late = p.startFrame != kAsSoonAsPossible && p.startFrame < reach;
    const std::int64_t start = p.startFrame == kAsSoonAsPossible ? clock_ : std::max(p.startFrame, reach);
    Voice* slot = nullptr;
    for (Voice& v : voices_) {
        if (!v.busy) {
            slot = &v;
            break;
        }
    }
    if (!slot) {
        // The oldest sound gives way: a new note is never lost.
        slot = &voices_[0];
        for (Voice& v : voices_) {
            if (v.order < slot->order) slot = &v;
        }
        stolen_.fetch_add(1, std::memory_order_relaxed);
        // Mixed into frames already mixed, the new voice takes the old one's
        // place from its own start: the old one's frames after it go.
        unmixBack(*slot, start);
    }
    Voice& v = *slot;
    v.busy = true;
    v.sound = p.sound;
    v.left = toFixed(p.gains.left);
    v.right = toFixed(p.gains.right);
    v.loop = p.loop;
    v.pos = 0;
    v.order = nextOrder_++;
    v.tag = p.tag;
    v.start = start;
    if (late) late_.fetch_add(1, std::memory_order_relaxed);
    started_.push(Started{v.tag, v.start, late});
    return &v;
}

void Mixer::mixVoice(Voice& v, std::int32_t* acc, int frames, std::int64_t first) {
    std::int64_t offset = std::max<std::int64_t>(0, v.start - first);
    if (offset >= frames) return;
    const std::int16_t* s = v.sound.samples;
    const std::int32_t gl = v.left, gr = v.right;
    int f = static_cast<int>(offset);
    while (f < frames) {
        int n = static_cast<int>(std::min<std::int64_t>(frames - f, v.sound.frames - v.pos));
        const std::int16_t* from = s + v.pos * 2;
        std::int32_t* to = acc + f * 2;
        // Each voice is rounded on its own, so the sum does not depend on the
        // order the voices are added in; a gain of 1 gives the samples exactly.
        for (int i = 0; i < n; ++i) {
            to[i * 2] += (from[i * 2] * gl + 16384) >> 15;
            to[i * 2 + 1] += (from[i * 2 + 1] * gr + 16384) >> 15;
        }
        f += n;
        v.pos += n;
        if (v.pos >= v.sound.frames) {
            if (!v.loop) {
                v.busy = false;
                return;
            }
            v.pos = 0;
        }
    }
}

void Mixer::mixBack(Voice& v) {
    constexpr std::int64_t kMask = kHistoryFrames - 1;
    // The ring is walked in its contiguous pieces.
    for (std::int64_t f = v.start; f < clock_ && v.busy;) {
        const std::int64_t at = f & kMask;
        const int n = static_cast<int>(std::min(clock_ - f, kHistoryFrames - at));
        mixVoice(v, sums_.data() + at * 2, n, f);
        f += n;
    }
}

void Mixer::unmixBack(const Voice& v, std::int64_t from) {
    constexpr std::int64_t kMask = kHistoryFrames - 1;
    const std::int16_t* s = v.sound.samples;
    for (std::int64_t f = std::max(from, v.start); f < clock_; ++f) {
        // The sound's frame mixed at f: v.pos is the one for clock_.
        std::int64_t pos = v.pos - (clock_ - f);
        if (v.loop) {
            pos %= v.sound.frames;
            if (pos < 0) pos += v.sound.frames;
        } else if (pos < 0) {
            continue;
        }
        std::int32_t* sum = sums_.data() + (f & kMask) * 2;
        sum[0] -= (s[pos * 2] * v.left + 16384) >> 15;
        sum[1] -= (s[pos * 2 + 1] * v.right + 16384) >> 15;
    }
}

void Mixer::limit(std::int64_t first, std::int16_t* out, int frames) {
    constexpr std::int64_t kMask = kHistoryFrames - 1;
    std::int64_t limited = 0;
    float envelope = envelope_, gain = gain_;
    for (int i = 0; i < frames; ++i) {
        const std::int64_t at = (first + i) & kMask;
        envelopes_[static_cast<std::size_t>(at)] = envelope;
        gains_[static_cast<std::size_t>(at)] = gain;
        const std::int32_t* sum = sums_.data() + at * 2;
        float l = static_cast<float>(sum[0]), r = static_cast<float>(sum[1]);
        // One gain for both sides, so a loud chord does not lean to one side.
        float peak = std::max(std::fabs(l), std::fabs(r));
        envelope = std::max(peak, envelope * release_);
        float target = envelope > kThreshold ? kThreshold / envelope : 1.0f;
        // Down within about a millisecond; back up as the envelope releases.
        gain = target < gain ? gain + (target - gain) * attack_ : target;
        float side[2] = {l * gain, r * gain};
        for (float& x : side) {
            float a = std::fabs(x);
            if (a > kThreshold) {
                // What the attack lets through is bent softly under the ceiling.
                float bent =
                    kThreshold + (kCeiling - kThreshold) * std::tanh((a - kThreshold) / (kCeiling - kThreshold));
                x = std::copysign(bent, x);
            }
        }
        if (gain < 1.0f || peak > kThreshold) limited += 2;
        out[i * 2] = static_cast<std::int16_t>(std::lround(side[0]));
        out[i * 2 + 1] = static_cast<std::int16_t>(std::lround(side[1]));
    }
    envelope_ = envelope;
    gain_ = gain;
    if (limited) limited_.fetch_add(limited, std::memory_order_relaxed);
}

void Mixer::shareCounts() {
    int busy = 0;
    for (const Voice& v : voices_) busy += v.busy;
    busyShared_.store(busy, std::memory_order_relaxed);
    clockShared_.store(clock_, std::memory_order_release);
}

void Mixer::render(std::int16_t* out, int frames) {
    constexpr std::int64_t kMask = kHistoryFrames - 1;
    Command command;
    while (commands_.pop(command)) take(command, clock_);
    for (int done = 0; done < frames;) {
        // A block never crosses the ring's end, so it is summed in place.
        const std::int64_t at = clock_ & kMask;
        int n = static_cast<int>(std::min<std::int64_t>({frames - done, kBlock, kHistoryFrames - at}));
        std::int32_t* acc = sums_.data() + at * 2;
        std::fill(acc, acc + n * 2, 0);
        for (Voice& v : voices_) {
            if (v.busy) mixVoice(v, acc, n, clock_);
        }
        limit(clock_, out + done * 2, n);
        clock_ += n;
        done += n;
    }
    shareCounts();
}

Mixer::Remixed Mixer::remix(std::int16_t* out, int capacity, std::int64_t earliest) {
    const std::int64_t kept = std::min<std::int64_t>({capacity, kHistoryFrames, clock_});
    const std::int64_t reach = std::min(std::max(earliest, clock_ - kept), clock_);
    std::int64_t from = clock_;
    Command command;
    while (commands_.pop(command)) {
        Voice* v = take(command, reach);
        if (v && v->start < clock_) {
            from = std::min(from, v->start);
            mixBack(*v);
        }
    }
    Remixed remixed;
    if (from < clock_) {
        // The limiter goes on from the state it had before the first frame
        // changed, and ends where a render of these frames would have.
        const std::int64_t at = from & (kHistoryFrames - 1);
        envelope_ = envelopes_[static_cast<std::size_t>(at)];
        gain_ = gains_[static_cast<std::size_t>(at)];
        remixed.from = from;
        remixed.frames = static_cast<int>(clock_ - from);
        limit(from, out, remixed.frames);
    }
    shareCounts();
    return remixed;
}

}  // namespace engine
