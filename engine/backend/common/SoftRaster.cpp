/*
 * Draws scenes of textured quads into 32-bit output pixels on the processor, and blends two scenes
 * for a cross-fade. begin works out each quad's column tables once; the output is then made in
 * bands, where a quad's row is two source rows stretched sideways, mixed by height, and copied or
 * blended in. drawRows runs that whole sequence, while begin, scratch and drawBand let a caller
 * run the bands itself. The AVX2, SSE2 and plain loops round alike, so they can share one row.
 */
#include "engine/backend/common/SoftRaster.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define MELKEY_RASTER_AVX2 1
#include <immintrin.h>
#endif

#include "engine/backend/common/DrawList.h"

namespace engine {
namespace {

// Where output pixel `c` of `dst` samples a source of `src` pixels, in 16.16
// fixed point: pixel centres matched ((c + 0.5) * src / dst - 0.5), never
// before the first source pixel.
std::int64_t samplePosition(int c, int src, int dst) {
    // Doubling both sides keeps the half pixel in whole numbers. With src 2 and dst 4, c = 1 gives
    // 49152 - 32768 = 16384, a quarter of the way from pixel 0 to pixel 1; c = 0 gives -16384 and
    // is held at 0. dst must not be 0.
    const std::int64_t pos =
        (static_cast<std::int64_t>(2 * c + 1) * src * 65536) / (2 * static_cast<std::int64_t>(dst));
    return std::max<std::int64_t>(pos - 32768, 0);
}

#if defined(__SSE2__)
#define MELKEY_RASTER_SSE2 1
// Two pixels a register in 16-bit lanes.
__m128i low(__m128i v) { return _mm_unpacklo_epi8(v, _mm_setzero_si128()); }
__m128i high(__m128i v) { return _mm_unpackhi_epi8(v, _mm_setzero_si128()); }
// x / 255 rounded, for x up to 255 * 255.
__m128i div255(__m128i x) {
    // The largest case still fits an unsigned 16-bit lane: 65025 + 128 = 65153, and adding its
    // upper byte, 254, gives 65407, which shifts down to 255.
    x = _mm_add_epi16(x, _mm_set1_epi16(128));
    return _mm_srli_epi16(_mm_add_epi16(x, _mm_srli_epi16(x, 8)), 8);
}
// (a * (256 - w) + b * w) / 256 rounded.
__m128i mix256(__m128i a, __m128i b, __m128i w) {
    // The weights add up to 256, so the sum is at most 255 * 256 = 65280 and the rounding 128 does
    // not overflow the lane.
    const __m128i keep = _mm_sub_epi16(_mm_set1_epi16(256), w);
    const __m128i sum = _mm_add_epi16(_mm_mullo_epi16(a, keep), _mm_mullo_epi16(b, w));
    return _mm_srli_epi16(_mm_add_epi16(sum, _mm_set1_epi16(128)), 8);
}
__m128i load(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
void store(void* p, __m128i v) { _mm_storeu_si128(static_cast<__m128i*>(p), v); }
#endif

#ifdef MELKEY_RASTER_AVX2
// The two loops that stretch and blend whole rows, eight pixels at a time,
// where the processor has AVX2 (chosen when running).
bool wideAllowed = true;
bool wide() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has && wideAllowed;
}

__attribute__((target("avx2"))) __m128i load8(const std::uint8_t* p) {
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
}
// The eight weights of one output pixel: four of 256 - w for the left source pixel, then four of w
// for the right.
__attribute__((target("avx2"))) __m128i load16(const std::uint16_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
// Output pixels k to k + 3 of a stretched row, in 16-bit lanes: k, k + 1 in
// the low half, k + 2, k + 3 in the high one.
__attribute__((target("avx2"))) __m256i stretchFour(const std::uint8_t* src, const std::int32_t* base,
                                                    const std::uint16_t* pairWeight, int k) {
    const __m128i ab = _mm_unpacklo_epi64(load8(src + 4 * base[k]), load8(src + 4 * base[k + 1]));
    const __m128i cd = _mm_unpacklo_epi64(load8(src + 4 * base[k + 2]), load8(src + 4 * base[k + 3]));
    const __m256i v = _mm256_set_m128i(cd, ab);
    const __m256i zero = _mm256_setzero_si256();
    // The unpacks work within each 128-bit half: the low one yields pairs k and k + 2, the high
    // one k + 1 and k + 3, so the weights are gathered in that order.
    const __m256i wa = _mm256_set_m128i(load16(pairWeight + 8 * (k + 2)), load16(pairWeight + 8 * k));
    const __m256i wb = _mm256_set_m128i(load16(pairWeight + 8 * (k + 3)), load16(pairWeight + 8 * (k + 1)));
    const __m256i ma = _mm256_mullo_epi16(_mm256_unpacklo_epi8(v, zero), wa);
    const __m256i mb = _mm256_mullo_epi16(_mm256_unpackhi_epi8(v, zero), wb);
    const __m256i sa = _mm256_add_epi16(ma, _mm256_srli_si256(ma, 8));
    const __m256i sb = _mm256_add_epi16(mb, _mm256_srli_si256(mb, 8));
    return _mm256_srli_epi16(_mm256_add_epi16(_mm256_unpacklo_epi64(sa, sb), _mm256_set1_epi16(128)), 8);
}
// The pixels it stretched (a multiple of eight).
__attribute__((target("avx2"))) int stretchRowWide(const std::uint8_t* src, const std::int32_t* base,
                                                   [[maybe_unused]] const std::uint16_t* pairWeight, int n,
                                                   std::uint8_t* out) {
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256i packed =
            _mm256_packus_epi16(stretchFour(src, base, pairWeight, i), stretchFour(src, base, pairWeight, i + 4));
        // Pack works within each half: put the four pairs of pixels in order.
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4 * i), _mm256_permute4x64_epi64(packed, 0xD8));
    }
    return i;
}
// The bytes it blended (a multiple of 32).
__attribute__((target("avx2"))) std::size_t lerpRowsWide(const std::uint8_t* a, const std::uint8_t* b, unsigned f,
                                                         std::size_t bytes, std::uint8_t* out) {
    const __m256i zero = _mm256_setzero_si256(), half = _mm256_set1_epi16(128);
    const __m256i take = _mm256_set1_epi16(static_cast<short>(f)),
                  keep = _mm256_set1_epi16(static_cast<short>(256 - f));
    std::size_t i = 0;
    for (; i + 32 <= bytes; i += 32) {
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + i));
        const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i));
        __m256i lo = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(x, zero), keep),
                                      _mm256_mullo_epi16(_mm256_unpacklo_epi8(y, zero), take));
        __m256i hi = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(x, zero), keep),
                                      _mm256_mullo_epi16(_mm256_unpackhi_epi8(y, zero), take));
        lo = _mm256_srli_epi16(_mm256_add_epi16(lo, half), 8);
        hi = _mm256_srli_epi16(_mm256_add_epi16(hi, half), 8);
        // Unpacking and packing split the register in the same way, so the bytes come out in order
        // without the permute stretchRowWide needs.
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_packus_epi16(lo, hi));
    }
    return i;
}
// dest = from + (to - from) * alpha / 255 rounded, 32 bytes at a time; the
// bytes it blended.
__attribute__((target("avx2"))) std::size_t blendBytesWide(const std::uint8_t* from, const std::uint8_t* to,
                                                           std::uint8_t* dest, std::size_t bytes, std::uint8_t alpha) {
    const __m256i zero = _mm256_setzero_si256(), half = _mm256_set1_epi16(128);
    const __m256i share = _mm256_set1_epi16(alpha), rest = _mm256_set1_epi16(static_cast<short>(255 - alpha));
    auto mix = [&](__m256i f, __m256i t) __attribute__((target("avx2"))) {
        const __m256i x =
            _mm256_add_epi16(_mm256_add_epi16(_mm256_mullo_epi16(f, rest), _mm256_mullo_epi16(t, share)), half);
        return _mm256_srli_epi16(_mm256_add_epi16(x, _mm256_srli_epi16(x, 8)), 8);
    };
    std::size_t i = 0;
    for (; i + 32 <= bytes; i += 32) {
        const __m256i f = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + i));
        const __m256i t = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(to + i));
        const __m256i lo = mix(_mm256_unpacklo_epi8(f, zero), _mm256_unpacklo_epi8(t, zero));
        const __m256i hi = mix(_mm256_unpackhi_epi8(f, zero), _mm256_unpackhi_epi8(t, zero));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dest + i), _mm256_packus_epi16(lo, hi));
    }
    return i;
}
#endif

unsigned div255(unsigned x) {
    x += 128;
    return (x + (x >> 8)) >> 8;
}

// One source row stretched over `n` output pixels: each pixel between the
// source pixel `base` and the next, weighted by `weight` / 256.
void stretchRow(const std::uint8_t* src, bool pair, const std::int32_t* base, const std::uint16_t* weight,
                [[maybe_unused]] const std::uint16_t* pairWeight, int n, std::uint8_t* out) {
    // A picture one pixel wide has no right neighbour: with a step of 0 the pixel is mixed with
    // itself, and nothing past the row is read.
    const int next = pair ? 4 : 0;
    int i = 0;
#ifdef MELKEY_RASTER_SSE2
    // Each pixel's pair of source pixels in one 8-byte load, weighted by
    // (256 - w, w) lanes and the halves summed.
    const __m128i half = _mm_set1_epi16(128);
    // Makes output pixels k and k + 1. The eight-byte loads need a second pixel after base, which
    // prepare ensures for pictures wider than one pixel.
    auto two = [&](int k) {
        const __m128i pa = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + 4 * base[k]));
        const __m128i pb = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + 4 * base[k + 1]));
        const __m128i v = _mm_unpacklo_epi64(pa, pb);
        const __m128i ma = _mm_mullo_epi16(low(v), load(pairWeight + 8 * k));
        const __m128i mb = _mm_mullo_epi16(high(v), load(pairWeight + 8 * k + 8));
        const __m128i sa = _mm_add_epi16(ma, _mm_srli_si128(ma, 8));
        const __m128i sb = _mm_add_epi16(mb, _mm_srli_si128(mb, 8));
        return _mm_srli_epi16(_mm_add_epi16(_mm_unpacklo_epi64(sa, sb), half), 8);
    };
    if (pair) {
#ifdef MELKEY_RASTER_AVX2
        // Each loop goes on where the one before stopped: of 23 pixels AVX2 takes 16, SSE2 4 and
        // the plain loop 3.
        if (wide()) i = stretchRowWide(src, base, pairWeight, n, out);
#endif
        for (; i + 4 <= n; i += 4) store(out + 4 * i, _mm_packus_epi16(two(i), two(i + 2)));
    }
#endif
    for (; i < n; ++i) {
        const std::uint8_t* p = src + 4 * base[i];
        const unsigned w = weight[4 * i];
        for (int c = 0; c < 4; ++c) {
            // From 100 to 200 at w = 64: (100 * 192 + 200 * 64 + 128) >> 8 = 125. At w = 256 only
            // the right pixel counts.
            out[4 * i + c] = static_cast<std::uint8_t>((p[c] * (256 - w) + p[c + next] * w + 128) >> 8);
        }
    }
}

// out = a + (b - a) * f / 256, byte by byte.
void lerpRows(const std::uint8_t* a, const std::uint8_t* b, unsigned f, std::size_t bytes, std::uint8_t* out) {
    // Here b has no share and is not read; drawQuad passes the upper row twice in this case.
    if (f == 0) {
        std::memcpy(out, a, bytes);
        return;
    }
    std::size_t i = 0;
#ifdef MELKEY_RASTER_AVX2
    if (wide()) i = lerpRowsWide(a, b, f, bytes, out);
#endif
#ifdef MELKEY_RASTER_SSE2
    const __m128i w = _mm_set1_epi16(static_cast<short>(f));
    for (; i + 16 <= bytes; i += 16) {
        const __m128i x = load(a + i), y = load(b + i);
        store(out + i, _mm_packus_epi16(mix256(low(x), low(y), w), mix256(high(x), high(y), w)));
    }
#endif
    for (; i < bytes; ++i) out[i] = static_cast<std::uint8_t>((a[i] * (256 - f) + b[i] * f + 128) >> 8);
}

// `n` source pixels tinted and blended over the output's by their alpha (the
// picture's own, unless it has none) times `alpha`; the output stays opaque.
void blendPixels(const std::uint8_t* s, std::uint8_t* d, int n, bool srcAlpha, std::uint8_t alpha, std::uint8_t r,
                 std::uint8_t g, std::uint8_t b) {
    const bool tinted = r != 255 || g != 255 || b != 255;
    int i = 0;
#ifdef MELKEY_RASTER_SSE2
    // The arguments run from the highest lane down, so in memory order the lanes are blue, green,
    // red, alpha; 255 in the last keeps the alpha untinted.
    const __m128i tint = _mm_set_epi16(255, r, g, b, 255, r, g, b);
    const __m128i share = _mm_set1_epi16(alpha);
    const __m128i full = _mm_set1_epi16(255);
    const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    // Two pixels in 16-bit lanes blended over two of the output's.
    auto over = [&](__m128i src, __m128i dst) {
        if (tinted) src = div255(_mm_mullo_epi16(src, tint));
        __m128i a = srcAlpha ? _mm_shufflehi_epi16(_mm_shufflelo_epi16(src, 0xFF), 0xFF) : full;
        if (alpha != 255) a = div255(_mm_mullo_epi16(a, share));
        return div255(_mm_add_epi16(_mm_mullo_epi16(dst, _mm_sub_epi16(full, a)), _mm_mullo_epi16(src, a)));
    };
    // Groups of four pixels wholly opaque or wholly clear (most of a
    // button's) are copied or left.
    const bool plain = srcAlpha && alpha == 255 && !tinted;
    for (; i + 4 <= n; i += 4) {
        const __m128i src = load(s + 4 * i);
        if (plain) {
            // The mask leaves only the alpha bytes; colour bytes are 0 on both sides and compare
            // equal. So 0xFFFF means four alphas of 0 here, and four of 255 in the next test.
            const int clear = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(src, opaque), _mm_setzero_si128()));
            if (clear == 0xFFFF) continue;
            const int solid = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(src, opaque), opaque));
            if (solid == 0xFFFF) {
                store(d + 4 * i, src);
                continue;
            }
        }
        const __m128i dst = load(d + 4 * i);
        const __m128i mixed = _mm_packus_epi16(over(low(src), low(dst)), over(high(src), high(dst)));
        // The blend changes the alpha lane as well, so it is set back to 255.
        store(d + 4 * i, _mm_or_si128(mixed, opaque));
    }
#endif
    const unsigned tint3[3] = {b, g, r};
    for (; i < n; ++i) {
        const std::uint8_t* p = s + 4 * i;
        std::uint8_t* q = d + 4 * i;
        unsigned a = srcAlpha ? p[3] : 255u;
        // Picture alpha 128 at opacity 128 gives div255(16384) = 64. An untinted channel of 200
        // over 100 then becomes div255(100 * 191 + 200 * 64) = 125.
        if (alpha != 255) a = div255(a * alpha);
        for (int c = 0; c < 3; ++c) {
            const unsigned v = tinted ? div255(p[c] * tint3[c]) : p[c];
            q[c] = static_cast<std::uint8_t>(div255(q[c] * (255 - a) + v * a));
        }
        q[3] = 255;
    }
}

// Whether the quad simply replaces what lies under it. drawQuad then writes straight to the
// target, and coversOutput may spare the black fill. The image must not be null.
bool copies(const RasterQuad& q) { return !q.image->alpha && q.alpha == 255 && q.r == 255 && q.g == 255 && q.b == 255; }

void fillBlack(std::uint8_t* target, std::size_t pitch, int width, int rows) {
    for (int y = 0; y < rows; ++y) {
        auto* row = target + pitch * static_cast<std::size_t>(y);
        for (int x = 0; x < width; ++x) {
            const std::uint32_t black = 0xFF000000u;
            std::memcpy(row + 4 * x, &black, 4);
        }
    }
}

}  // namespace

// Alpha moves each byte from the first picture towards the second: 0 gives the first exactly, 255
// the second. From 40 to 200 at 51 it is (40 * 204 + 200 * 51) / 255 = 72. Each block is loaded
// before it is stored, so dest may be the same buffer as either input.
void blendBytes(const std::uint8_t* from, const std::uint8_t* to, std::uint8_t* dest, std::size_t bytes,
                std::uint8_t alpha) {
    const std::uint16_t a = alpha, keep = static_cast<std::uint16_t>(255 - alpha);
    std::size_t i = 0;
#ifdef MELKEY_RASTER_AVX2
    if (wide()) i = blendBytesWide(from, to, dest, bytes, alpha);
#endif
#if defined(__SSE2__)
    // Sixteen bytes at a time in 16-bit lanes.
    const __m128i zero = _mm_setzero_si128(), share = _mm_set1_epi16(a), rest = _mm_set1_epi16(keep);
    const __m128i half = _mm_set1_epi16(128);
    auto mix = [&](__m128i f, __m128i t) {
        __m128i x = _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(f, rest), _mm_mullo_epi16(t, share)), half);
        return _mm_srli_epi16(_mm_add_epi16(x, _mm_srli_epi16(x, 8)), 8);
    };
    for (; i + 16 <= bytes; i += 16) {
        const __m128i f = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
        const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(to + i));
        const __m128i lo = mix(_mm_unpacklo_epi8(f, zero), _mm_unpacklo_epi8(t, zero));
        const __m128i hi = mix(_mm_unpackhi_epi8(f, zero), _mm_unpackhi_epi8(t, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dest + i), _mm_packus_epi16(lo, hi));
    }
#elif defined(__GNUC__) || defined(__clang__)
    // Sixteen bytes at a time in 16-bit lanes (NEON).
    using Bytes = std::uint8_t __attribute__((vector_size(16)));
    using Wide = std::uint16_t __attribute__((vector_size(32)));
    for (; i + 16 <= bytes; i += 16) {
        Bytes f, t;
        std::memcpy(&f, from + i, 16);
        std::memcpy(&t, to + i, 16);
        Wide x = __builtin_convertvector(f, Wide) * keep + __builtin_convertvector(t, Wide) * a + 128;
        x = (x + (x >> 8)) >> 8;
        const Bytes d = __builtin_convertvector(x, Bytes);
        std::memcpy(dest + i, &d, 16);
    }
#endif
    for (; i < bytes; ++i) {
        const unsigned x = from[i] * keep + to[i] * a + 128u;
        dest[i] = static_cast<std::uint8_t>((x + (x >> 8)) >> 8);
    }
}

// The switch is shared by all SoftRasters. The answer is whether the wide loops will run now, so
// allowing them still gives false on a processor without AVX2.
bool SoftRaster::useWideVectors(bool allowed) {
#ifdef MELKEY_RASTER_AVX2
    wideAllowed = allowed;
    return wide();
#else
    (void)allowed;
    return false;
#endif
}

// Looks at the first quad alone, as it is drawn under the others. Several quads that cover the
// output only together give false, which merely costs a black fill. A quad at x = -10 and 820 wide
// reaches 810, enough for an output 800 wide.
bool coversOutput(const RasterScene& scene, int width, int height) {
    if (scene.quads.empty()) return false;
    const RasterQuad& q = scene.quads.front();
    return q.image && copies(q) && q.x <= 0 && q.y <= 0 && q.x + q.w >= width && q.y + q.h >= height;
}

// Works out the output columns a quad shows on, with the source pixel and weight of each; they
// hold for all its rows. A quad at x = -10 and 50 wide, on a wider output, gets columns 0 to 39,
// the first being its own column 10, or 39 when mirrored.
void SoftRaster::prepare(const RasterQuad& q, QuadState& s, int width) {
    s.x0 = std::max(q.x, 0);
    // Never below x0, so a quad beyond either side gets a count of 0, not a negative one.
    s.x1 = std::max(std::min(q.x + q.w, width), s.x0);
    const int n = s.x1 - s.x0;
    const int sw = q.image->width;
    s.base.resize(static_cast<std::size_t>(n));
    s.weight.resize(static_cast<std::size_t>(n) * 4);
    s.pairWeight.resize(static_cast<std::size_t>(n) * 8);
    for (int i = 0; i < n; ++i) {
        int c = s.x0 + i - q.x;
        if (q.flipX) c = q.w - 1 - c;
        const std::int64_t pos = samplePosition(c, sw, q.w);
        int left = static_cast<int>(pos >> 16);
        int w = static_cast<int>((pos >> 8) & 255);
        if (sw == 1) {
            left = 0;
            w = 0;
        } else if (left >= sw - 1) {
            // The last pixel, as the right one of the last pair.
            left = sw - 2;
            // In a picture 4 wide, left = 3 turns into pixels 2 and 3 with all the weight on 3, so
            // the pair stays inside the row.
            w = 256;
        }
        s.base[static_cast<std::size_t>(i)] = left;
        std::fill_n(s.weight.begin() + 4 * i, 4, static_cast<std::uint16_t>(w));
        std::fill_n(s.pairWeight.begin() + 8 * i, 4, static_cast<std::uint16_t>(256 - w));
        std::fill_n(s.pairWeight.begin() + 8 * i + 4, 4, static_cast<std::uint16_t>(w));
    }
    for (int k = 0; k < 2; ++k) {
        s.rows[k].resize(static_cast<std::size_t>(n) * 4);
        // No source row is -1. Without this a reused state could hand out rows stretched from an
        // earlier frame's picture.
        s.cachedRow[k] = -1;
    }
    s.nextSlot = 0;
}

// Keeps the last two stretched rows, since neighbouring output rows often need the same ones. When
// rows 5 and 6 are followed by 6 and 7, row 6 is found and row 7 replaces 5. A pointer holds until
// its slot is refilled, which the very next call does not do.
const std::uint8_t* SoftRaster::stretchedRow(const RasterQuad& q, QuadState& s, int sourceRow) {
    for (int k = 0; k < 2; ++k) {
        if (s.cachedRow[k] == sourceRow) {
            // The other slot is the one to reuse next.
            s.nextSlot = 1 - k;
            return s.rows[k].data();
        }
    }
    const int k = s.nextSlot;
    s.nextSlot = 1 - k;
    s.cachedRow[k] = sourceRow;
    const std::uint8_t* src = q.image->pixels + static_cast<std::size_t>(q.image->pitch) * sourceRow;
    stretchRow(src, q.image->width > 1, s.base.data(), s.weight.data(), s.pairWeight.data(), s.x1 - s.x0,
               s.rows[k].data());
    return s.rows[k].data();
}

// Draws the quad's part between rows y0 and y1; target is the start of row y0, not of the output.
// Stretching sideways before mixing by height is what lets stretched rows be reused.
void SoftRaster::drawQuad(const RasterQuad& q, QuadState& s, std::uint8_t* target, std::size_t pitch, int y0, int y1) {
    const int n = s.x1 - s.x0;
    const int top = std::max(q.y, y0), bottom = std::min(q.y + q.h, y1);
    // A quad without height or outside the band ends here, before anything is divided by q.h.
    if (n <= 0 || top >= bottom) return;
    const int sh = q.image->height;
    const bool copy = copies(q);
    const std::size_t bytes = static_cast<std::size_t>(n) * 4;
    if (!copy && line_.size() < bytes) line_.resize(bytes);
    for (int y = top; y < bottom; ++y) {
        int r = y - q.y;
        if (q.flipY) r = q.h - 1 - r;
        const std::int64_t pos = samplePosition(r, sh, q.h);
        int row = static_cast<int>(pos >> 16);
        unsigned f = static_cast<unsigned>((pos >> 8) & 255);
        // Nothing lies below the last source row, so it is used alone.
        if (row >= sh - 1) {
            row = sh - 1;
            f = 0;
        }
        const std::uint8_t* upper = stretchedRow(q, s, row);
        // Asked second, the lower row keeps the upper one's slot.
        const std::uint8_t* lower = f ? stretchedRow(q, s, row + 1) : upper;
        std::uint8_t* dest = target + pitch * static_cast<std::size_t>(y - y0) + 4 * static_cast<std::size_t>(s.x0);
        if (copy) {
            lerpRows(upper, lower, f, bytes, dest);
        } else {
            // Blending needs the finished source row and the old output together, so the row is
            // made in line_ first.
            lerpRows(upper, lower, f, bytes, line_.data());
            blendPixels(line_.data(), dest, n, q.image->alpha, q.alpha, q.r, q.g, q.b);
        }
    }
}

void SoftRaster::drawScene(const RasterScene& scene, std::vector<QuadState>& states, std::uint8_t* target,
                           std::size_t pitch, int width, int outHeight, int y0, int y1) {
    if (!coversOutput(scene, width, outHeight)) fillBlack(target, pitch, width, y1 - y0);
    for (std::size_t i = 0; i < scene.quads.size(); ++i) drawQuad(scene.quads[i], states[i], target, pitch, y0, y1);
}

// Must come before scratch and drawBand. It keeps a pointer to the caller's scenes, which have to
// stay alive and unchanged until the last band is drawn. States left from earlier frames are
// reused, and prepare writes them afresh.
void SoftRaster::begin(const std::vector<RasterScene>& scenes, int width, int height) {
    scenes_ = &scenes;
    width_ = width;
    height_ = height;
    // The widest row a see-through picture may need.
    if (line_.size() < static_cast<std::size_t>(width) * 4) line_.resize(static_cast<std::size_t>(width) * 4);
    states_.resize(scenes.size());
    for (std::size_t k = 0; k < scenes.size(); ++k) {
        states_[k].resize(scenes[k].quads.size());
        for (std::size_t i = 0; i < scenes[k].quads.size(); ++i) prepare(scenes[k].quads[i], states_[k][i], width);
    }
}

void SoftRaster::drawBand(std::size_t scene, std::uint8_t* target, std::size_t pitch, int y0, int y1) {
    if (!scenes_ || scene >= scenes_->size()) return;
    drawScene((*scenes_)[scene], states_[scene], target, pitch, width_, height_, y0, y1);
}

// One band of packed rows, as wide as begin set. Asking again at the same width changes neither
// pointer nor pixels, which the blend loop in drawRows relies on.
std::uint8_t* SoftRaster::scratch(int k) {
    auto& band = band_[k & 1];
    band.resize(static_cast<std::size_t>(width_) * 4 * kBandRows);
    return band.data();
}

void SoftRaster::draw(const std::vector<RasterScene>& scenes, std::uint8_t* output, int pitch, int width, int height) {
    drawRows(scenes, output, pitch, width, height, 0, height);
}

// Makes only the rows from rowsBegin up to rowsEnd, though output is the start of row 0. Separate
// SoftRasters can so make separate ranges of one frame, each with its own tables and buffers.
void SoftRaster::drawRows(const std::vector<RasterScene>& scenes, std::uint8_t* output, int pitch, int width,
                          int height, int rowsBegin, int rowsEnd) {
    rowsBegin = std::max(rowsBegin, 0);
    rowsEnd = std::min(rowsEnd, height);
    if (scenes.empty() || width <= 0 || height <= 0 || rowsBegin >= rowsEnd) return;
    begin(scenes, width, height);
    const auto outPitch = static_cast<std::size_t>(pitch);
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
    for (int y0 = rowsBegin; y0 < rowsEnd; y0 += kBandRows) {
        const int y1 = std::min(y0 + kBandRows, rowsEnd);
        std::uint8_t* out = output + outPitch * static_cast<std::size_t>(y0);
        if (scenes.size() == 1) {
            drawBand(0, out, outPitch, y0, y1);
            continue;
        }
        // Each scene is finished on its own and then mixed, so quads within a scene do not show
        // through one another because of the fade. Working by bands needs room for kBandRows rows
        // a scene, not a whole picture.
        drawBand(0, scratch(0), rowBytes, y0, y1);
        drawBand(1, scratch(1), rowBytes, y0, y1);
        // Row by row, because the output's pitch may be wider than the packed band rows. Scene 1's
        // share alone sets the mix: 0 leaves scene 0, 255 scene 1.
        for (int y = y0; y < y1; ++y) {
            const std::size_t offset = rowBytes * static_cast<std::size_t>(y - y0);
            blendBytes(scratch(0) + offset, scratch(1) + offset, out + outPitch * static_cast<std::size_t>(y - y0),
                       rowBytes, scenes[1].share);
        }
    }
    // The scenes are the caller's and may be gone by the next call; the tables and buffers stay
    // for the next frame.
    scenes_ = nullptr;
}

// After this drawBand draws nothing until begin has set up scenes and tables again.
void SoftRaster::release() {
    scenes_ = nullptr;
    states_ = {};
    for (auto& band : band_) band = {};
    line_ = {};
}

}  // namespace engine
