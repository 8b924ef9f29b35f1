// The game's thirteen note files decode and sound at their notes: the
// fundamental over 0.1 to 0.5 s (period by autocorrelation, refined by the
// first partial's frequency peak) within 1 %.
// Decoded here with SDL_mixer directly, not through the engine.
#include <SDL.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "tests/desktop/DesktopTestSupport.h"

namespace {

struct Note {
    const char* file;
    double hertz;
};

void PrintTo(const Note& n, std::ostream* os) { *os << n.file << " " << n.hertz << " Hz"; }

const Note kNotes[] = {
    {"do", 261.63},
    {"re", 293.66},
    {"mi", 329.63},
    {"fa", 349.23},
    {"sol", 392.00},
    {"la", 440.00},
    {"si", 493.88},
    {"do2", 523.25},
    {"43_WAV_C_Sharp", 277.18},
    {"41_WAV_D_Sharp", 311.13},
    {"38_WAV_F_Sharp", 369.99},
    {"36_WAV_G_Sharp", 415.30},
    {"47_WAV_A_Sharp", 466.16},
};

struct Mono {
    int rate = 0;
    std::vector<double> samples;
};

// Opens a mixer on the dummy driver (no sound card needed) unless one is
// open, and decodes the file to mono at the mixer's rate.
std::optional<Mono> decode(const std::string& path) {
    int rate = 0, channels = 0;
    Uint16 format = 0;
    if (!Mix_QuerySpec(&rate, &format, &channels)) {
        SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return std::nullopt;
        Mix_Init(MIX_INIT_MP3);
        if (Mix_OpenAudio(48000, AUDIO_S16SYS, 1, 4096) != 0) return std::nullopt;
        Mix_QuerySpec(&rate, &format, &channels);
    }
    if (format != AUDIO_S16SYS || channels < 1) return std::nullopt;
    Mix_Chunk* chunk = Mix_LoadWAV(path.c_str());
    if (!chunk) return std::nullopt;
    Mono mono;
    mono.rate = rate;
    const auto* s = reinterpret_cast<const std::int16_t*>(chunk->abuf);
    std::size_t frames = chunk->alen / 2 / static_cast<std::size_t>(channels);
    mono.samples.resize(frames);
    for (std::size_t f = 0; f < frames; ++f) {
        double sum = 0;
        for (int c = 0; c < channels; ++c)
            sum += s[f * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)];
        mono.samples[f] = sum / channels;
    }
    Mix_FreeChunk(chunk);
    return mono;
}

// The period of x[from, to) by normalised autocorrelation, searched from
// 80 Hz to 1200 Hz, as a frequency. Octave care: of the peaks that come
// close to the best one, the shortest lag wins (a period's multiples
// correlate as well as the period itself, so the best peak may be at twice
// the period, while half the period of a tone with a strong octave
// correlates clearly less).
double periodFrequency(const Mono& m, std::size_t from, std::size_t to) {
    auto minLag = static_cast<std::size_t>(m.rate / 1200.0);
    auto maxLag = static_cast<std::size_t>(m.rate / 80.0);
    if (to <= from + 2 * maxLag) return 0;
    std::size_t n = to - from - maxLag;
    std::vector<double> r(maxLag + 2, 0.0);
    for (std::size_t lag = minLag - 1; lag <= maxLag + 1; ++lag) {
        double xy = 0, xx = 0, yy = 0;
        for (std::size_t i = from; i < from + n; ++i) {
            double a = m.samples[i], b = m.samples[i + lag];
            xy += a * b;
            xx += a * a;
            yy += b * b;
        }
        r[lag] = xx > 0 && yy > 0 ? xy / std::sqrt(xx * yy) : 0;
    }
    double best = 0;
    for (std::size_t lag = minLag; lag <= maxLag; ++lag) best = std::max(best, r[lag]);
    if (best < 0.5) return 0;  // not periodic enough to be a note
    for (std::size_t lag = minLag; lag <= maxLag; ++lag) {
        bool peak = r[lag] >= r[lag - 1] && r[lag] >= r[lag + 1];
        if (!peak || r[lag] < 0.9 * best) continue;
        double a = r[lag - 1], b = r[lag], c = r[lag + 1];
        double denominator = a - 2 * b + c;
        double shift = denominator != 0 ? 0.5 * (a - c) / denominator : 0;
        return m.rate / (static_cast<double>(lag) + shift);
    }
    return 0;
}

// Magnitude of the Hann-windowed x[from, to) at one frequency.
double magnitudeAt(const Mono& m, std::size_t from, std::size_t to, double hertz) {
    double re = 0, im = 0;
    double step = 2 * M_PI * hertz / m.rate;
    double n = static_cast<double>(to - from);
    for (std::size_t i = from; i < to; ++i) {
        double k = static_cast<double>(i - from);
        double w = 0.5 - 0.5 * std::cos(2 * M_PI * k / n);
        re += w * m.samples[i] * std::cos(step * k);
        im -= w * m.samples[i] * std::sin(step * k);
    }
    return std::hypot(re, im);
}

// The fundamental of x over [fromSeconds, toSeconds): the autocorrelation
// finds the period, which a piano's stretched partials and its decay pull
// 1-2 % sharp; the DFT peak of the first partial within 6 % of it gives
// the exact frequency.
double fundamental(const Mono& m, double fromSeconds, double toSeconds) {
    auto from = static_cast<std::size_t>(fromSeconds * m.rate);
    auto to = std::min(m.samples.size(), static_cast<std::size_t>(toSeconds * m.rate));
    double rough = periodFrequency(m, from, to);
    if (rough <= 0) return 0;
    auto bestIn = [&](double low, double high, double step) {
        double best = low, most = -1;
        for (double f = low; f <= high; f += step) {
            double mag = magnitudeAt(m, from, to, f);
            if (mag > most) {
                most = mag;
                best = f;
            }
        }
        return best;
    };
    double low = rough * 0.94, high = rough * 1.06;
    double coarse = bestIn(low, high, 0.25);
    // A peak at the edge of the range is not the partial's own.
    if (coarse <= low + 0.25 || coarse >= high - 0.25) return rough;
    return bestIn(coarse - 0.25, coarse + 0.25, 0.005);
}

class NoteFileTest : public ::testing::TestWithParam<Note> {};

TEST_P(NoteFileTest, FundamentalIsWithinOnePercent) {
    const Note& note = GetParam();
    std::string path = std::string(MELKEY_ASSET_ROOT) + "/sounds/" + note.file + ".mp3";
    std::optional<Mono> mono = decode(path);
    ASSERT_TRUE(mono) << path << ": " << Mix_GetError();
    ASSERT_GT(mono->samples.size(), static_cast<std::size_t>(mono->rate / 2)) << "shorter than half a second";
    double f0 = fundamental(*mono, 0.1, 0.5);
    std::printf("%s: %.2f Hz, %+.2f %% from %.2f\n", note.file, f0, (f0 / note.hertz - 1) * 100, note.hertz);
    EXPECT_NEAR(f0, note.hertz, note.hertz * 0.01) << note.file;
    // Not an octave off either way (twice or half would be far outside 1 %,
    // but say so plainly when it happens).
    EXPECT_GT(f0, note.hertz * 0.75);
    EXPECT_LT(f0, note.hertz * 1.5);
}

INSTANTIATE_TEST_SUITE_P(Notes, NoteFileTest, ::testing::ValuesIn(kNotes),
                         [](const auto& p) { return std::string(p.param.file); });

TEST(NoteFinder, FindsTheFundamentalOfAToneWithAStrongOctave) {
    // 220 Hz with a second harmonic twice as loud as the fundamental: the
    // finder must still say 220, not 440.
    Mono m;
    m.rate = 48000;
    for (int i = 0; i < 48000; ++i) {
        double t = i / 48000.0;
        m.samples.push_back(0.3 * std::sin(2 * M_PI * 220 * t) + 0.6 * std::sin(2 * M_PI * 440 * t));
    }
    EXPECT_NEAR(fundamental(m, 0.1, 0.5), 220, 2.2);
    // And a pure 523.25 Hz tone comes out within a fraction of a percent.
    Mono pure;
    pure.rate = 48000;
    for (int i = 0; i < 48000; ++i) pure.samples.push_back(std::sin(2 * M_PI * 523.25 * i / 48000.0));
    EXPECT_NEAR(fundamental(pure, 0.1, 0.5), 523.25, 1.0);
}

}  // namespace
