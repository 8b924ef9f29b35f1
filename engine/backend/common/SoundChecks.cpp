/*
 * Judges sound files from their raw bytes, without decoding samples: whether one is cut short, how
 * long it plays, and what can be kept of a cut one. A RIFF/WAVE file is walked chunk by chunk;
 * other input is walked as MPEG audio, frame header by frame header, each header giving the
 * distance to the next. The repair functions run the truncation check first, then copy the leading
 * whole part and rewrite the size fields to match it. Nothing is shared between calls: inputs stay
 * unchanged, repairs are returned as new buffers, and the reason for a failure goes out through an
 * optional fault pointer.
 */
#include "engine/backend/common/SoundChecks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace engine {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Does no bounds check, so the caller must know that four bytes exist at `at`. The same holds for
// be32 and the two put functions.
std::uint32_t le32(const Bytes& b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
           static_cast<std::uint32_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

std::uint32_t be32(const Bytes& b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) << 24 | static_cast<std::uint32_t>(b[at + 1]) << 16 |
           static_cast<std::uint32_t>(b[at + 2]) << 8 | static_cast<std::uint32_t>(b[at + 3]);
}

// The size test comes before memcmp, so text that would reach past the end simply doesn't match.
bool startsWith(const Bytes& b, std::size_t at, const char* text) {
    std::size_t n = std::strlen(text);
    return at + n <= b.size() && std::memcmp(b.data() + at, text, n) == 0;
}

// Returns true whatever the fault, so a check can record the reason and report failure in one
// return statement. `fault` may be null.
bool say(SoundFault* fault, SoundFault what) {
    if (fault) *fault = what;
    return true;
}

// Expects a buffer isWav accepts: the walk starts at 12, after "RIFF", the size and "WAVE". It
// stops at the data chunk, so chunks after the sound are not checked.
bool wavTruncated(const Bytes& b, SoundFault* fault) {
    std::size_t at = 12;
    while (at + 8 <= b.size()) {
        std::uint32_t size = le32(b, at + 4);
        bool isData = startsWith(b, at, "data");
        // Streaming writers leave the data size unknown (0 or all ones).
        if (isData && (size == 0 || size == 0xFFFFFFFFu)) return false;
        // The size counts only the chunk's body, hence 8 more for its name and size field.
        std::size_t end = at + 8 + size;
        if (end > b.size()) {
            return say(fault, isData ? SoundFault::WavDataCutOff : SoundFault::WavChunkCutOff);
        }
        if (isData) return false;
        // A body of 5 bytes puts the next chunk at at + 14: 8 of header, 5 of body and 1 of
        // padding.
        at = end + (size & 1u);  // chunks are padded to even sizes
    }
    // Fewer than 8 bytes remain, too few for another chunk header, and no data chunk was met.
    return say(fault, SoundFault::WavNoData);
}

struct MpegFrame {
    std::size_t length = 0;
    int version = 0;  // 1 = MPEG-1, 2 = MPEG-2, 25 = MPEG-2.5
    int layer = 0;
    bool mono = false;
};

// Parses a frame header; false when the bytes there are not one.
bool parseFrame(const Bytes& b, std::size_t at, MpegFrame& f) {
    // Being false near the end of the buffer is what ends the loops that walk frames until
    // parseFrame fails.
    if (at + 4 > b.size()) return false;
    // A header begins with eleven set bits: all of the first byte and the top three of the second.
    if (b[at] != 0xFF || (b[at + 1] & 0xE0) != 0xE0) return false;
    int versionBits = (b[at + 1] >> 3) & 3;
    int layerBits = (b[at + 1] >> 1) & 3;
    int bitrateIndex = b[at + 2] >> 4;
    int rateIndex = (b[at + 2] >> 2) & 3;
    int padding = (b[at + 2] >> 1) & 1;
    // Reserved values are refused here, which also keeps the table lookups below in range. Bitrate
    // index 0 means a free bitrate, from which no length can be computed.
    if (versionBits == 1 || layerBits == 0 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3) return false;
    f.version = versionBits == 3 ? 1 : versionBits == 2 ? 2 : 25;
    // The bits count down: 3 is layer I, 2 is layer II and 1 is layer III.
    f.layer = 4 - layerBits;
    f.mono = (b[at + 3] >> 6) == 3;
    static const int kBitrates[5][15] = {
        {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},  // MPEG-1 layer I
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},     // MPEG-1 layer II
        {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},      // MPEG-1 layer III
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},     // MPEG-2 layer I
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},          // MPEG-2 layers II, III
    };
    static const int kRates[3][3] = {{44100, 48000, 32000}, {22050, 24000, 16000}, {11025, 12000, 8000}};
    int table = f.version == 1 ? f.layer - 1 : (f.layer == 1 ? 3 : 4);
    long bitrate = kBitrates[table][bitrateIndex] * 1000L;
    long rate = kRates[f.version == 1 ? 0 : f.version == 2 ? 1 : 2][rateIndex];
    if (f.layer == 1) {
        f.length = static_cast<std::size_t>((12 * bitrate / rate + padding) * 4);
    } else if (f.layer == 3 && f.version != 1) {
        // These frames hold 576 samples, half the usual 1152, hence 72 (576 / 8) in place of 144.
        f.length = static_cast<std::size_t>(72 * bitrate / rate + padding);
    } else {
        // The bytes FF FB 90 00 are MPEG-1 layer III at 128 kbit/s and 44100 Hz: 144 * 128000 /
        // 44100 rounds down to 417 bytes, or 418 with the padding bit set.
        f.length = static_cast<std::size_t>(144 * bitrate / rate + padding);
    }
    return f.length >= 4;
}

// Makes two tests: the byte count in the encoder's header, if there is one, against the bytes
// present, then a walk to see whether the last frame fits.
bool mp3Truncated(const Bytes& b, std::size_t start, SoundFault* fault) {
    // The first frame header at or after the tags.
    std::size_t at = start;
    MpegFrame frame;
    while (at + 4 <= b.size() && !parseFrame(b, at, frame)) ++at;
    if (at + 4 > b.size()) return false;  // not an MPEG stream we know
    std::size_t first = at;
    // The Xing/Info header of an encoder sits in the first frame, after the
    // side information, and may count the stream's bytes.
    if (frame.layer == 3) {
        // The side information's size depends on version and channels: 32 bytes for MPEG-1 stereo,
        // 17 for MPEG-1 mono or MPEG-2 stereo, 9 for MPEG-2 mono.
        std::size_t side = frame.version == 1 ? (frame.mono ? 17 : 32) : (frame.mono ? 9 : 17);
        std::size_t tag = first + 4 + side;
        if (tag + 8 <= b.size() && (startsWith(b, tag, "Xing") || startsWith(b, tag, "Info"))) {
            std::uint32_t flags = be32(b, tag + 4);
            // Flag 1 says a four-byte frame count comes first; the byte count, announced by flag
            // 2, follows it.
            std::size_t field = tag + 8 + ((flags & 1u) ? 4 : 0);
            if ((flags & 2u) && field + 4 <= b.size()) {
                double declared = be32(b, field);
                double present = static_cast<double>(b.size() - first);
                // One percent of slack is allowed: with 100000 bytes declared, 99500 present pass
                // and 98000 are reported.
                if (present < declared * 0.99) return say(fault, SoundFault::Mp3ShorterThanHeader);
            }
        }
    }
    // Bytes that are not a frame header, such as a tag after the audio, end the walk without a
    // fault.
    while (parseFrame(b, at, frame)) {
        if (at + frame.length > b.size()) return say(fault, SoundFault::Mp3FrameCutOff);
        at += frame.length;
    }
    return false;
}

void putBe32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}

// Only the low 32 bits of `v` are stored, so the caller has to keep the value within them.
void putLe32(Bytes& b, std::size_t at, std::size_t v) {
    for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

// The CRC-16 LAME puts at the end of its tag (polynomial 0x8005, reflected).
std::uint16_t lameCrc(const Bytes& b, std::size_t from, std::size_t to) {
    std::uint16_t crc = 0;
    for (std::size_t i = from; i < to; ++i) {
        crc ^= b[i];
        for (int k = 0; k < 8; ++k) crc = (crc & 1u) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001u) : crc >> 1;
    }
    return crc;
}

// Frames of samples one MPEG audio frame decodes to.
int samplesPerFrame(const MpegFrame& f) {
    if (f.layer == 1) return 384;
    if (f.layer == 3 && f.version != 1) return 576;
    return 1152;
}

// Needs a header parseFrame has accepted: rate index 3 would read past the row.
int mpegRate(const Bytes& b, std::size_t at, const MpegFrame& f) {
    static const int kRates[3][3] = {{44100, 48000, 32000}, {22050, 24000, 16000}, {11025, 12000, 8000}};
    return kRates[f.version == 1 ? 0 : f.version == 2 ? 1 : 2][(b[at + 2] >> 2) & 3];
}

struct WavLayout {
    std::uint32_t byteRate = 0;
    std::uint16_t blockAlign = 0;
    std::size_t dataAt = 0, dataBytes = 0;  // the data the file really holds
    bool hasData = false;
};

// Takes the first data chunk and whatever "fmt " chunk came before it. Fields not found stay 0,
// which callers must test before dividing by them.
WavLayout wavLayout(const Bytes& b) {
    WavLayout w;
    std::size_t at = 12;
    while (at + 8 <= b.size()) {
        std::uint32_t size = le32(b, at + 4);
        // The byte rate is 8 bytes into the chunk's body, the block alignment 12; each is read
        // only if the file reaches that far.
        if (startsWith(b, at, "fmt ") && at + 20 <= b.size()) w.byteRate = le32(b, at + 16);
        if (startsWith(b, at, "fmt ") && at + 22 <= b.size()) {
            w.blockAlign = static_cast<std::uint16_t>(b[at + 20] | b[at + 21] << 8);
        }
        if (startsWith(b, at, "data")) {
            w.hasData = true;
            w.dataAt = at + 8;
            // A size of 0 is taken as everything to the end of the file, and a size too large,
            // including the all-ones one of streaming writers, is cut to what is there.
            w.dataBytes = std::min<std::size_t>(size == 0 ? b.size() - w.dataAt : size, b.size() - w.dataAt);
            return w;
        }
        at += 8 + static_cast<std::size_t>(size) + (size & 1u);
    }
    return w;
}

bool isWav(const Bytes& b) { return b.size() >= 12 && startsWith(b, 0, "RIFF") && startsWith(b, 8, "WAVE"); }

}  // namespace

// A WAV's length is its data bytes over its byte rate; for MPEG the durations of the frames are
// added up, so a changing bitrate doesn't matter.
std::optional<double> soundSeconds(const Bytes& bytes, SoundFault* fault) {
    if (isWav(bytes)) {
        WavLayout w = wavLayout(bytes);
        if (!w.hasData || w.byteRate == 0) {
            say(fault, SoundFault::WavNoByteRate);
            return std::nullopt;
        }
        return static_cast<double>(w.dataBytes) / w.byteRate;
    }
    // MPEG audio after any ID3 tag: every frame counted, resyncing over
    // bytes that are not one, as the decoder does.
    std::size_t at = 0;
    if (startsWith(bytes, 0, "ID3") && bytes.size() >= 10) {
        // The tag's size has seven bits per byte: 0, 0, 2, 1 means 2 * 128 + 1 = 257, so the scan
        // starts at 267 with the tag's own 10-byte header.
        at = 10 + (static_cast<std::size_t>(bytes[6] & 0x7F) << 21 | static_cast<std::size_t>(bytes[7] & 0x7F) << 14 |
                   static_cast<std::size_t>(bytes[8] & 0x7F) << 7 | static_cast<std::size_t>(bytes[9] & 0x7F));
    }
    double seconds = 0;
    std::size_t frames = 0;
    MpegFrame frame;
    while (at + 4 <= bytes.size()) {
        if (parseFrame(bytes, at, frame)) {
            // 1152 samples at 44100 Hz add about 0.026 s. A last frame that is cut off still
            // counts in full.
            seconds += static_cast<double>(samplesPerFrame(frame)) / mpegRate(bytes, at, frame);
            ++frames;
            at += frame.length;
        } else {
            ++at;
        }
    }
    if (frames == 0) {
        say(fault, SoundFault::UnknownFormat);
        return std::nullopt;
    }
    return seconds;
}

// A sound whose length can't be found is refused as well, with the fault soundSeconds gave.
bool soundTooLongToDecode(const Bytes& bytes, SoundFault* fault) {
    std::optional<double> seconds = soundSeconds(bytes, fault);
    if (!seconds) return true;
    if (*seconds <= kMaxSoundSeconds) return false;
    return say(fault, SoundFault::TooLong);
}

// The words of TooLong name the limit.
static_assert(kMaxSoundSeconds == 30);

// The switch has no default; a value outside the enumerators reaches the return after it.
const char* soundFaultText(SoundFault fault) {
    switch (fault) {
        case SoundFault::None: return "no fault";
        case SoundFault::Empty: return "empty file";
        case SoundFault::WavChunkCutOff: return "WAV chunk runs past the end of the file";
        case SoundFault::WavDataCutOff: return "WAV data runs past the end of the file";
        case SoundFault::WavNoData: return "WAV file has no data chunk";
        case SoundFault::WavNoByteRate: return "WAV file without a byte rate or data";
        case SoundFault::Id3CutOff: return "ID3 tag cut off";
        case SoundFault::Id3PastEnd: return "ID3 tag runs past the end of the file";
        case SoundFault::Mp3ShorterThanHeader: return "MP3 stream is shorter than its header says";
        case SoundFault::Mp3FrameCutOff: return "last MP3 frame runs past the end of the file";
        case SoundFault::UnknownFormat: return "neither a WAV nor an MP3 file";
        case SoundFault::TooLong: return "longer than the 30 s a sound may last: not decoded";
        case SoundFault::NoDecoder: return "no audio decoder";
        case SoundFault::NotASound: return "not a sound";
        case SoundFault::NoSamples: return "no samples";
    }
    return "unknown fault";
}

// Gives streamed files real sizes. With a 44-byte header and 1000 data bytes, 1036 is written at
// offset 4 and 1000 at offset 40. Input that is not a WAV, or has no data chunk, comes back as an
// unchanged copy.
Bytes withKnownWavSizes(const Bytes& bytes) {
    Bytes out = bytes;
    // Sizes near the 32-bit limit are left alone, as the fields could not hold them.
    if (!isWav(bytes) || bytes.size() > 0xFFFFFFF0u) return out;
    WavLayout w = wavLayout(bytes);
    if (!w.hasData) return out;
    // The RIFF size leaves out the first 8 bytes, its own name and size field.
    putLe32(out, 4, bytes.size() - 8);
    putLe32(out, w.dataAt - 4, w.dataBytes);
    return out;
}

// False also means "can't tell": input with neither a RIFF header, an ID3 tag nor a frame header
// at byte 0 is not called truncated.
bool soundLooksTruncated(const Bytes& bytes, SoundFault* fault) {
    if (bytes.size() >= 12 && startsWith(bytes, 0, "RIFF") && startsWith(bytes, 8, "WAVE")) {
        return wavTruncated(bytes, fault);
    }
    std::size_t start = 0;
    if (startsWith(bytes, 0, "ID3")) {
        if (bytes.size() < 10) return say(fault, SoundFault::Id3CutOff);
        std::size_t size = static_cast<std::size_t>(bytes[6] & 0x7F) << 21 |
                           static_cast<std::size_t>(bytes[7] & 0x7F) << 14 |
                           static_cast<std::size_t>(bytes[8] & 0x7F) << 7 | static_cast<std::size_t>(bytes[9] & 0x7F);
        // This flag announces a 10-byte footer after the tag, which the tag's size doesn't
        // include.
        bool footer = (bytes[5] & 0x10) != 0;
        start = 10 + size + (footer ? 10 : 0);
        // A tag ending exactly at the end of the file is reported too, since no audio follows it.
        if (start >= bytes.size()) return say(fault, SoundFault::Id3PastEnd);
        return mp3Truncated(bytes, start, fault);
    }
    MpegFrame frame;
    if (parseFrame(bytes, 0, frame)) return mp3Truncated(bytes, 0, fault);
    return false;
}

// Returns nothing when the file isn't found truncated or when no frame with sound would be left.
std::optional<Bytes> wholeFramesOfCutMp3(const Bytes& bytes) {
    if (isWav(bytes) || !soundLooksTruncated(bytes)) return std::nullopt;
    std::size_t at = 0;
    if (startsWith(bytes, 0, "ID3")) {
        if (bytes.size() < 10) return std::nullopt;
        at = 10 +
             (static_cast<std::size_t>(bytes[6] & 0x7F) << 21 | static_cast<std::size_t>(bytes[7] & 0x7F) << 14 |
              static_cast<std::size_t>(bytes[8] & 0x7F) << 7 | static_cast<std::size_t>(bytes[9] & 0x7F)) +
             ((bytes[5] & 0x10) ? 10 : 0);
    }
    // A tag that runs past the end leaves no sound at all.
    if (at >= bytes.size()) return std::nullopt;
    MpegFrame frame;
    while (at + 4 <= bytes.size() && !parseFrame(bytes, at, frame)) ++at;
    const std::size_t first = at;
    std::size_t end = first, frames = 0;
    // Stops at the first frame that doesn't fit or the first bytes that aren't a header;
    // everything from there on is dropped.
    while (parseFrame(bytes, end, frame) && end + frame.length <= bytes.size()) {
        end += frame.length;
        ++frames;
    }
    Bytes out(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(end));
    // The encoder's header frame holds no sound: its counts are set to what
    // is left, so the decoder neither waits for more nor calls it cut off.
    std::size_t audioFrames = frames;
    MpegFrame head;
    if (frames > 0 && parseFrame(out, first, head) && head.layer == 3) {
        std::size_t side = head.version == 1 ? (head.mono ? 17 : 32) : (head.mono ? 9 : 17);
        std::size_t tag = first + 4 + side;
        if (tag + 8 <= out.size() && (startsWith(out, tag, "Xing") || startsWith(out, tag, "Info"))) {
            // With only the header frame left this reaches 0, and the function returns nothing at
            // the end.
            --audioFrames;
            std::uint32_t flags = be32(out, tag + 4);
            std::size_t field = tag + 8;
            if ((flags & 1u) && field + 4 <= out.size()) putBe32(out, field, static_cast<std::uint32_t>(audioFrames));
            field += (flags & 1u) ? 4 : 0;
            // The count runs from the header frame itself, as mp3Truncated measures it, so the
            // result passes that check.
            if ((flags & 2u) && field + 4 <= out.size()) putBe32(out, field, static_cast<std::uint32_t>(end - first));
            // Skips the optional parts the flags announce. With all four flags set in MPEG-1
            // stereo, `field` ends at first + 156 and the CRC is at first + 190.
            field += ((flags & 2u) ? 4 : 0) + ((flags & 4u) ? 100 : 0) + ((flags & 8u) ? 4 : 0);
            // LAME's own tag follows, its CRC over the frame up to it: kept
            // right, or the decoder drops the encoder delay it gives.
            std::size_t crcAt = field + 34;
            if (crcAt + 2 <= out.size()) {
                std::uint16_t stored = static_cast<std::uint16_t>(bytes[crcAt] << 8 | bytes[crcAt + 1]);
                // The CRC is checked on the untouched input, because `out` already has new counts.
                // If it doesn't match, these bytes aren't taken for LAME's tag and stay as they
                // are.
                if (lameCrc(bytes, first, crcAt) == stored) {
                    // LAME's tag repeats the stream's byte count here. It lies in the range the
                    // CRC covers, so it has to be written before the CRC is computed again.
                    if (flags & 2u) putBe32(out, field + 28, static_cast<std::uint32_t>(end - first));
                    std::uint16_t crc = lameCrc(out, first, crcAt);
                    out[crcAt] = static_cast<std::uint8_t>(crc >> 8);
                    out[crcAt + 1] = static_cast<std::uint8_t>(crc);
                }
            }
        }
    }
    if (audioFrames == 0) return std::nullopt;
    return out;
}

// Repairs only a data chunk that is cut off; a WAV with another chunk cut or no data chunk gives
// nothing.
std::optional<Bytes> wholeFramesOfCutWav(const Bytes& bytes) {
    SoundFault fault = SoundFault::None;
    if (!isWav(bytes) || !wavTruncated(bytes, &fault) || fault != SoundFault::WavDataCutOff) return std::nullopt;
    const WavLayout w = wavLayout(bytes);
    if (!w.hasData || w.blockAlign == 0) return std::nullopt;
    // Rounds down to whole blocks, so no sample is split between channels: 1003 bytes with a block
    // of 4 keep 1000.
    const std::size_t kept = w.dataBytes / w.blockAlign * w.blockAlign;
    if (kept == 0) return std::nullopt;
    Bytes out(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(w.dataAt + kept));
    putLe32(out, 4, out.size() - 8);
    putLe32(out, w.dataAt - 4, kept);
    return out;
}

std::optional<Bytes> wholePartOfCutSound(const Bytes& bytes) {
    if (isWav(bytes)) return wholeFramesOfCutWav(bytes);
    return wholeFramesOfCutMp3(bytes);
}

PanVolumes panVolumes(float pan) {
    // Has to come before the clamp, which would let NaN through.
    if (std::isnan(pan)) pan = 0;
    pan = std::clamp(pan, -1.0f, 1.0f);
    PanVolumes v;
    if (pan > 0) v.left = static_cast<std::uint8_t>(std::lround(255.0f * (1 - pan)));
    if (pan < 0) v.right = static_cast<std::uint8_t>(std::lround(255.0f * (1 + pan)));
    return v;
}

}  // namespace engine
