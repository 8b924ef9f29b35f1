// Checks on sound files' bytes that the decoders do not make: SDL_mixer
// happily plays the first half of a cut-off MP3 or WAV without a word, but
// a cut-off file is a broken install and is reported. The player plays the
// whole frames of a cut-off MP3 or WAV (wholePartOfCutSound) and says so.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace engine {

// Why a sound file's bytes are refused, for tests to check and log lines to
// name (soundFaultText).
enum class SoundFault {
    None,
    Empty,                 // no bytes at all
    WavChunkCutOff,        // a WAV chunk runs past the end of the file
    WavDataCutOff,         // a WAV's data runs past the end of the file
    WavNoData,             // a WAV without a data chunk
    WavNoByteRate,         // a WAV without a byte rate or data: no length
    Id3CutOff,             // the file ends inside an ID3 tag's header
    Id3PastEnd,            // an ID3 tag runs past the end of the file
    Mp3ShorterThanHeader,  // the MP3's Xing/Info header counts more bytes
    Mp3FrameCutOff,        // the last MP3 frame runs past the end
    UnknownFormat,         // neither a WAV nor an MP3
    TooLong,               // longer than kMaxSoundSeconds
    NoDecoder,             // the decoder could not be set up
    NotASound,             // the decoder refused the bytes
    NoSamples,             // decoded to nothing
};

// The words a log line uses for a fault ("WAV data runs past the end of the
// file").
const char* soundFaultText(SoundFault fault);

// True when the bytes are a WAV or MP3 file whose end is missing: a RIFF
// chunk or an MPEG frame runs past the last byte, or the MP3's own
// Xing/Info header counts more bytes than there are. `fault` says which.
// Other formats, and files that end cleanly, give false.
bool soundLooksTruncated(const std::vector<std::uint8_t>& bytes, SoundFault* fault = nullptr);

// An MP3 whose end is missing, cut back to its last whole frame, with the
// encoder's counts of frames and bytes set to what is left: the part that
// is there decodes, and passes for a whole file. Nothing when the bytes are
// not a cut-off MP3, or hold no whole frame of sound.
std::optional<std::vector<std::uint8_t>> wholeFramesOfCutMp3(const std::vector<std::uint8_t>& bytes);

// A WAV whose data runs past the end of the file, cut back to its last
// whole sample frame, its sizes set to what is left. Nothing when the bytes
// are not a WAV whose data is cut off, or hold no whole frame.
std::optional<std::vector<std::uint8_t>> wholeFramesOfCutWav(const std::vector<std::uint8_t>& bytes);

// The part of a cut-off MP3 or WAV that plays (either of the above).
std::optional<std::vector<std::uint8_t>> wholePartOfCutSound(const std::vector<std::uint8_t>& bytes);

// The longest sound the game decodes: 30 s, sixteen times its longest note
// (1.85 s), so every sound it ships fits with room to spare, while a
// decoded sound stays under 6 MB (48 kHz stereo 16-bit). A longer file in
// place of a note would otherwise take gigabytes once decoded.
constexpr double kMaxSoundSeconds = 30;

// How long a sound lasts, read from its headers and frames without
// decoding it: a WAV's byte rate and the data it really holds, an MP3's
// frames. Nothing when the bytes are neither (`fault` says so).
std::optional<double> soundSeconds(const std::vector<std::uint8_t>& bytes, SoundFault* fault = nullptr);

// True when the sound must not be decoded: longer than kMaxSoundSeconds,
// or of a format whose length cannot be read first. `fault` says which.
bool soundTooLongToDecode(const std::vector<std::uint8_t>& bytes, SoundFault* fault = nullptr);

// A WAV whose data size is left unknown by a streaming writer (0 or all
// ones) as the decoder should see it: sizes set to the bytes there are, so
// a 2 KB file that says 4 GB asks for 2 KB. Other bytes come back as they are.
std::vector<std::uint8_t> withKnownWavSizes(const std::vector<std::uint8_t>& bytes);

// Left and right channel volumes (0..255, SDL_mixer's panning scale) for a
// pan of -1 (left) .. 0 (centre) .. 1 (right): the far side fades out, the
// near side stays at full volume.
struct PanVolumes {
    std::uint8_t left = 255, right = 255;
};
PanVolumes panVolumes(float pan);

}  // namespace engine
