// What the fuzzers feed outside bytes to, shared by the libFuzzer targets and
// the replay of saved findings (melkey_fuzz_regressions), so a finding is
// replayed through exactly the code that found it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace melkeyfuzz {

// Inputs above these sizes are skipped: the game's own files are far smaller,
// and big inputs only slow the fuzzers down.
constexpr std::size_t kMaxLayoutInput = 256u * 1024u;
constexpr std::size_t kMaxPictureInput = 256u * 1024u;
constexpr std::size_t kMaxSoundInput = 512u * 1024u;
constexpr std::size_t kMaxScriptInput = 64u * 1024u;

// A scratch asset root made once per process: copies of the test pictures
// (so layouts can name real pictures) and room for the file under test.
// Removed when the process exits normally.
const std::string& scratchAssetRoot();

// A headless engine over the scratch root, made once per process (the
// layout reader and sprites need the director).
void ensureEngine();

// Each entry gives the bytes to one reader and says whether it did: false
// when the input was over its size limit and skipped.

// The bytes as a layout file's text, through LayoutReader::parse.
bool fuzzLayout(const std::uint8_t* data, std::size_t size);
// The bytes as a picture file of the asset root, through Sprite::create
// (TextureCache, AssetStore::read, the headless backend's decoder).
bool fuzzPicture(const std::uint8_t* data, std::size_t size);
// The bytes as a sound file of the asset root, through
// SoundEffectPlayer::playEffect (AssetStore::read, the backend's loadSound).
bool fuzzSound(const std::uint8_t* data, std::size_t size);

// The bytes as a script's text, through parseScript; every point it gives is
// mapped to a window pixel the way a run on the window maps it.
bool fuzzScript(const std::uint8_t* data, std::size_t size);

// The asset paths the picture and sound inputs are written to.
constexpr const char* kPictureFile = "fuzz/input.png";
constexpr const char* kSoundFile = "fuzz/input.mp3";

}  // namespace melkeyfuzz
