// Checks on sound files' bytes that the decoders do not make: SDL_mixer
// happily plays the first half of a cut-off MP3 or WAV, but a cut-off file
// is a broken install and should be reported, not half played.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace engine {

// True when the bytes are a WAV or MP3 file whose end is missing: a RIFF
// chunk or an MPEG frame runs past the last byte, or the MP3's own
// Xing/Info header counts more bytes than there are. `why` says which.
// Other formats, and files that end cleanly, give false.
bool soundLooksTruncated(const std::vector<std::uint8_t>& bytes, std::string* why = nullptr);

// Left and right channel volumes (0..255, SDL_mixer's panning scale) for a
// pan of -1 (left) .. 0 (centre) .. 1 (right): the far side fades out, the
// near side stays at full volume.
struct PanVolumes {
    std::uint8_t left = 255, right = 255;
};
PanVolumes panVolumes(float pan);

}  // namespace engine
