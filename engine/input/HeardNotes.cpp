#include "engine/input/HeardNotes.h"

#include <algorithm>
#include <cmath>

#include "engine/input/AubioLibrary.h"
#include "engine/input/PlayedNotes.h"

namespace engine {

namespace {

// The lowest and highest notes of a piano: a pitch outside is noise.
constexpr float kLowestMidi = 21;
constexpr float kHighestMidi = 108;
// An onset does not come again sooner than this (a rise spread over hops
// is one onset).
constexpr double kOnsetGapSeconds = 0.050;
// How long after its onset a note may still be decided.
constexpr double kDecideWithinSeconds = 0.5;
// How long the level stays under the gate before a sounding note ends.
constexpr double kQuietSeconds = 0.020;

// An early decision (measured on the piano's recordings: median 68 -> 52 ms,
// p95 165 -> 81 ms, one note of 500 wrong against none). Until the 1024
// samples have left the onset behind, mcomb reads a new note flat by up to
// a semitone, so neither rule looks sooner. Steady: from the fifth hop, the
// last three within 0.15 of a semitone of each other and their mean within
// 0.25 of a note. Wobbling (the low notes of a piano, from hop to hop half
// a semitone either way): from the seventh hop, five of the last six
// (without the one farthest from their median) within 1.2 semitones, their
// mean within 0.2 of a note.
struct SteadyRule {
    int hops;      // how many of the last hops
    int fromHop;   // counted from the onset's hop (1)
    bool dropOne;  // leave out the one farthest from their median
    float spread;  // semitones between the highest and the lowest
    float centre;  // semitones from the mean to the nearest note
};
constexpr SteadyRule kSteadyRules[] = {
    {3, 5, false, 0.15f, 0.25f},
    {6, 7, true, 1.2f, 0.2f},
};

fvec_t* vec(void* v) { return static_cast<fvec_t*>(v); }

}  // namespace

HeardNotes::HeardNotes(const Settings& settings) : settings_(settings) {
    levels_.fill(-200);
    if (settings_.rate <= 0 || settings_.hop <= 0 || settings_.window < settings_.hop) return;
    const auto window = static_cast<uint_t>(settings_.window);
    const auto hop = static_cast<uint_t>(settings_.hop);
    const auto rate = static_cast<uint_t>(settings_.rate);
    aubio_ = aubioLibrary();
    if (!aubio_) return;
    const AubioLibrary& a = *aubio_;
    aubio_pitch_t* pitch = a.newPitch("mcomb", window, hop, rate);
    aubio_onset_t* onset = a.newOnset("hfc", window, hop, rate);
    if (!pitch || !onset) {
        if (pitch) a.delPitch(pitch);
        if (onset) a.delOnset(onset);
        return;
    }
    a.pitchSetUnit(pitch, "midi");
    a.pitchSetSilence(pitch, settings_.gateDb);
    a.onsetSetSilence(onset, settings_.gateDb);
    pitch_ = pitch;
    onset_ = onset;
    input_ = a.newVec(hop);
    // The hops the pitch window spans before the current one.
    earlier_.assign(static_cast<std::size_t>((settings_.window + settings_.hop - 1) / settings_.hop - 1) *
                        static_cast<std::size_t>(settings_.hop),
                    0.0f);
    pitchOut_ = a.newVec(1);
    onsetOut_ = a.newVec(1);
    const double hopSeconds = static_cast<double>(settings_.hop) / settings_.rate;
    holdHops_ = std::max(1, static_cast<int>(std::ceil(settings_.holdSeconds / hopSeconds - 1e-9)));
}

HeardNotes::~HeardNotes() {
    if (!aubio_) return;
    if (pitch_) aubio_->delPitch(static_cast<aubio_pitch_t*>(pitch_));
    if (onset_) aubio_->delOnset(static_cast<aubio_onset_t*>(onset_));
    if (input_) aubio_->delVec(vec(input_));
    if (pitchOut_) aubio_->delVec(vec(pitchOut_));
    if (onsetOut_) aubio_->delVec(vec(onsetOut_));
}

void HeardNotes::gameSoundStarted(double time, int midi, double seconds) {
    Echo& e = echoes_[static_cast<std::size_t>(echoAt_)];
    echoAt_ = (echoAt_ + 1) % kEchoes;
    e = Echo{};
    e.used = true;
    e.started = time + settings_.echoDelay;
    e.firstUntil = e.started + settings_.echoSeconds;
    e.seconds = std::max(settings_.echoSeconds, seconds);
    if (midi > 0) e.pitchClass = midi % 12;
}

namespace {

// A ringing note beating with another is now and then heard a semitone off.
bool nearPitchClass(int midi, int pitchClass) {
    const int d = ((midi % 12) - pitchClass + 12) % 12;
    return d <= 1 || d == 11;
}

// A game note is now and then heard at its twelfth, its third harmonic (on
// a loaded machine the game's mi and fa were, about once in eighty
// strikes), and so too when it is struck again by its stream running dry (a
// click, then the ring going on).
bool ringsAs(int midi, int pitchClass) {
    return nearPitchClass(midi, pitchClass) || midi % 12 == (pitchClass + 7) % 12;
}

}  // namespace

void HeardNotes::noteOnset(double time) {
    armed_ = true;
    armedAt_ = time;
    candidate_ = -1;
    held_ = 0;
    recentCount_ = 0;
    rawCount_ = 0;
    armedEchoFloorDb_ = -200;
    armedPeakDb_ = -200;
    // A note that begins while a game sound heard just before is still new
    // must be louder than what that sound explains.
    for (const Echo& e : echoes_) {
        if (e.used && e.heard && time >= e.heardAt && time <= e.heardAt + settings_.echoSeconds) {
            armedEchoFloorDb_ = std::max(armedEchoFloorDb_, e.peakDb + settings_.echoMarginDb);
        }
    }
}

bool HeardNotes::echoExplains(double onsetTime, float levelDb, int midi) {
    // The first note decided near when a game sound started is that sound
    // (the oldest first, when several are waiting to show).
    Echo* first = nullptr;
    for (Echo& e : echoes_) {
        if (!e.used || e.heard) continue;
        if (onsetTime < e.started - settings_.echoEarly || onsetTime > e.firstUntil) continue;
        if (!first || e.started < first->started) first = &e;
    }
    // Held back longer by the sound server (the first note of a song, by
    // 1.7 s, on a sink that was idle): a pitched sound still to show is the
    // first note of its pitch, or of its twelfth, while it could still ring.
    if (!first) {
        for (Echo& e : echoes_) {
            if (!e.used || e.heard || e.pitchClass < 0) continue;
            if (onsetTime < e.started - settings_.echoEarly || onsetTime > e.started + e.seconds) continue;
            if (!ringsAs(midi, e.pitchClass)) continue;
            if (!first || e.started < first->started) first = &e;
        }
    }
    if (first) {
        first->heard = true;
        first->heardAt = onsetTime;
        first->peakDb = armedPeakDb_;
        return true;
    }
    // A game note still ringing makes onsets of its own late in its ring.
    for (const Echo& e : echoes_) {
        if (!e.used || !e.heard || e.pitchClass < 0) continue;
        if (onsetTime < e.heardAt || onsetTime > e.heardAt + e.seconds) continue;
        if (ringsAs(midi, e.pitchClass) && levelDb < e.peakDb + settings_.echoMarginDb) return true;
    }
    return levelDb < armedEchoFloorDb_;
}

int HeardNotes::steadyPitch(float* pitch) const {
    for (const SteadyRule& rule : kSteadyRules) {
        if (rawCount_ < rule.hops || rawCount_ < rule.fromHop) continue;
        std::array<float, kRaw> last{};
        const auto n = static_cast<std::size_t>(rule.hops);
        for (std::size_t j = 0; j < n; ++j) {
            last[j] = raw_[static_cast<std::size_t>(rawCount_ - 1 - static_cast<int>(j)) % kRaw];
        }
        std::sort(last.begin(), last.begin() + static_cast<std::ptrdiff_t>(n));
        // Sorted: the one farthest from the median is the first or the last.
        std::size_t from = 0, to = n;
        if (rule.dropOne) {
            const float median = last[n / 2];
            if (median - last[0] > last[n - 1] - median) {
                from = 1;
            } else {
                to = n - 1;
            }
        }
        float sum = 0;
        for (std::size_t j = from; j < to; ++j) sum += last[j];
        const float mean = sum / static_cast<float>(to - from);
        const float nearest = std::round(mean);
        if (last[to - 1] - last[from] <= rule.spread && std::fabs(mean - nearest) <= rule.centre &&
            nearest >= kLowestMidi && nearest <= kHighestMidi) {
            *pitch = mean;
            return static_cast<int>(nearest);
        }
    }
    return -1;
}

int HeardNotes::feed(const float* samples, double time, HeardNote* out) {
    if (!ok()) return 0;
    const std::size_t hop = static_cast<std::size_t>(settings_.hop);
    const double hopSeconds = static_cast<double>(settings_.hop) / settings_.rate;
    fvec_t* in = vec(input_);
    double energy = 0;
    for (std::size_t i = 0; i < hop; ++i) {
        in->data[i] = samples[i];
        energy += static_cast<double>(samples[i]) * samples[i];
    }
    const float level = static_cast<float>(10.0 * std::log10(energy / static_cast<double>(hop) + 1e-20));
    const float quietest = *std::min_element(levels_.begin(), levels_.end());
    const float rise = level - quietest;
    levels_[static_cast<std::size_t>(levelAt_)] = level;
    levelAt_ = (levelAt_ + 1) % kHistory;

    aubio_->onsetDo(static_cast<aubio_onset_t*>(onset_), in, vec(onsetOut_));
    hopsSinceHfc_ = vec(onsetOut_)->data[0] > 0 ? 0 : std::min(hopsSinceHfc_ + 1, 1000);
    hopsSinceRise_ = rise >= settings_.onsetRiseDb ? 0 : std::min(hopsSinceRise_ + 1, 1000);
    hopsSinceOnset_ = std::min(hopsSinceOnset_ + 1, 1000);

    int written = 0;
    const bool loud = level >= settings_.gateDb;
    // aubio's onset lags the rise by a hop or two; either may come first.
    const bool together = hopsSinceHfc_ <= 2 && hopsSinceRise_ <= 2;
    if (loud && hopsSinceOnset_ * hopSeconds >= kOnsetGapSeconds && (rise >= settings_.riseAloneDb || together)) {
        hopsSinceOnset_ = 0;
        if (sounding_ >= 0) {
            out[written++] = HeardNote{false, sounding_, time + hopSeconds, time, level, 0};
            sounding_ = -1;
        }
        // Judged by the hop's end: a sound that starts inside the hop is heard in it.
        noteOnset(time + hopSeconds);
        beforeOnsetDb_ = quietest;
    }
    ringQuietHops_ = loud ? 0 : ringQuietHops_ + 1;
    if (ringQuietHops_ * hopSeconds >= kQuietSeconds) ringing_ = -1;

    // After the onset test: a new note's first hop is not what a game sound
    // heard before it explains.
    for (Echo& e : echoes_) {
        if (e.used && e.heard && time + hopSeconds >= e.heardAt && time <= e.heardAt + settings_.echoSeconds) {
            e.peakDb = std::max(e.peakDb, level);
        }
    }
    if (armed_) armedPeakDb_ = std::max(armedPeakDb_, level);

    // The pitch is only needed from an onset until a note is decided: most
    // hops skip it (the bulk of the analysis). Its window then needs the
    // hops before, kept here, fed first.
    float midi = 0;
    const std::size_t behind = earlier_.size() / hop;
    if (armed_) {
        for (std::size_t k = std::min(pitchBehind_, behind); k > 0; --k) {
            const std::size_t from = (earlierAt_ + behind - k) % behind * hop;
            std::copy(earlier_.begin() + static_cast<std::ptrdiff_t>(from),
                      earlier_.begin() + static_cast<std::ptrdiff_t>(from + hop), in->data);
            aubio_->pitchDo(static_cast<aubio_pitch_t*>(pitch_), in, vec(pitchOut_));
        }
        pitchBehind_ = 0;
        std::copy(samples, samples + hop, in->data);
        aubio_->pitchDo(static_cast<aubio_pitch_t*>(pitch_), in, vec(pitchOut_));
        midi = vec(pitchOut_)->data[0];
    } else {
        pitchBehind_ = std::min(pitchBehind_ + 1, behind);
    }
    if (behind > 0) {
        std::copy(samples, samples + hop, earlier_.begin() + static_cast<std::ptrdiff_t>(earlierAt_ * hop));
        earlierAt_ = (earlierAt_ + 1) % behind;
    }

    if (armed_) {
        // Two notes ringing together beat, and the pitch wobbles around the
        // newer one from hop to hop: the median of the last three hops since
        // the onset holds still.
        recent_[static_cast<std::size_t>(recentCount_ % 3)] = midi;
        ++recentCount_;
        float pitch = midi;
        if (recentCount_ >= 3) {
            std::array<float, 3> sorted = recent_;
            std::sort(sorted.begin(), sorted.end());
            pitch = sorted[1];
        }
        const float nearest = std::round(pitch);
        const bool onNote = loud && pitch >= kLowestMidi && pitch <= kHighestMidi &&
                            std::fabs(pitch - nearest) <= settings_.toleranceSemitones;
        int n = onNote ? static_cast<int>(nearest) : -1;
        // An octave either way is the same key: mcomb now and then jumps
        // one while a note holds.
        if (n >= 0 && candidate_ >= 0 && n % 12 == candidate_ % 12) {
            ++held_;
        } else {
            held_ = n >= 0 ? 1 : 0;
        }
        if (n >= 0) candidate_ = n;
        raw_[static_cast<std::size_t>(rawCount_ % kRaw)] = midi;
        ++rawCount_;
        float steady = pitch;
        const int early = loud ? steadyPitch(&steady) : -1;
        if (early >= 0 && held_ < holdHops_) {
            n = early;
            pitch = steady;
        }
        if (early >= 0 || held_ >= holdHops_) {
            armed_ = false;
            if (echoExplains(armedAt_, level, n)) {
                ++echoesIgnored_;
            } else if (noteOfMidi(n) == ringing_ && level - beforeOnsetDb_ < settings_.restrikeRiseDb) {
                // The same ring heard again after a sound of the room (under
                // speech, 269 of 291 notes heard twice over 500 notes), not a
                // new strike, which lifts the level above the ring.
                ++ringsIgnored_;
            } else {
                ringing_ = noteOfMidi(n);
                sounding_ = noteOfMidi(n);
                quietHops_ = 0;
                out[written++] = HeardNote{true, sounding_, time + hopSeconds, armedAt_, level, pitch};
            }
        } else if (time - armedAt_ > kDecideWithinSeconds) {
            armed_ = false;
        }
    } else if (sounding_ >= 0) {
        quietHops_ = loud ? 0 : quietHops_ + 1;
        if (quietHops_ * hopSeconds >= kQuietSeconds) {
            out[written++] = HeardNote{false, sounding_, time + hopSeconds, time, level, midi};
            sounding_ = -1;
        }
    }
    return written;
}

}  // namespace engine
