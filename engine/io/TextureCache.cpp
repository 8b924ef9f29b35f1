#include "engine/io/TextureCache.h"

#include <cstring>
#include <optional>

#include "engine/base/Log.h"

namespace engine {
namespace {

// Decoders allocate the size a header declares before they read a pixel, so
// a few damaged bytes could ask for gigabytes. Far above any picture of the
// game (the design area is 960 x 640).
constexpr std::uint32_t kMaxPictureSide = 8192;
constexpr std::uint64_t kMaxPicturePixels = 4096u * 4096u;

struct PictureSize {
    std::uint32_t width = 0, height = 0;
};

std::uint32_t bigEndian(const std::vector<std::uint8_t>& b, std::size_t at, int bytes) {
    std::uint32_t value = 0;
    for (int i = 0; i < bytes; ++i) value = value << 8 | b[at + static_cast<std::size_t>(i)];
    return value;
}

// The first chunk must be the header (libpng refuses anything else), and the
// chain of chunks must reach IEND inside the file: SDL_image ignores short
// reads, so libpng would take stale bytes for the next chunk, for ever.
std::optional<PictureSize> pngSize(const std::vector<std::uint8_t>& b) {
    static const std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (b.size() < 8 || std::memcmp(b.data(), kSignature, 8) != 0) return std::nullopt;
    std::optional<PictureSize> size;
    std::size_t at = 8;
    while (b.size() - at >= 12) {
        std::size_t length = bigEndian(b, at, 4);
        const std::uint8_t* type = &b[at + 4];
        if (length > b.size() - at - 12) return std::nullopt;
        if (!size) {
            if (std::memcmp(type, "IHDR", 4) != 0 || length != 13) return std::nullopt;
            size = PictureSize{bigEndian(b, at + 8, 4), bigEndian(b, at + 12, 4)};
        }
        if (std::memcmp(type, "IEND", 4) == 0) return size;
        at += 12 + length;
    }
    return std::nullopt;
}

// Walks the marker segments to the frame header. libjpeg would also skip
// stray bytes between segments; such files are refused instead, so the size
// read here is always the one the decoder goes by.
std::optional<PictureSize> jpegSize(const std::vector<std::uint8_t>& b) {
    if (b.size() < 4 || b[0] != 0xFF || b[1] != 0xD8) return std::nullopt;
    std::size_t at = 2;
    while (at < b.size()) {
        if (b[at] != 0xFF) return std::nullopt;
        while (at < b.size() && b[at] == 0xFF) ++at;
        if (at >= b.size()) return std::nullopt;
        std::uint8_t marker = b[at++];
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;  // markers without a length
        // Image data, the end or a second start before any frame header.
        if (marker == 0x00 || (marker >= 0xD8 && marker <= 0xDA)) return std::nullopt;
        if (at + 2 > b.size()) return std::nullopt;
        std::size_t length = bigEndian(b, at, 2);
        if (length < 2 || at + length > b.size()) return std::nullopt;
        // SOF0..SOF15; C4, C8 and CC in that range are other segments.
        bool frameHeader = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frameHeader) {
            if (length < 7) return std::nullopt;
            return PictureSize{bigEndian(b, at + 5, 2), bigEndian(b, at + 3, 2)};
        }
        at += length;
    }
    return std::nullopt;
}

// libjpeg draws the rows it never got as grey and only warns: a file cut off
// is found by its missing end marker (encoders always write one; a few pad
// the file after it with zeros).
bool jpegCutOff(const std::vector<std::uint8_t>& b) {
    std::size_t end = b.size();
    while (end > 0 && b[end - 1] == 0x00) --end;
    return end < 4 || b[end - 2] != 0xFF || b[end - 1] != 0xD9;
}

// A PNG whose chunks start right but run out before the end chunk: a file
// cut off, not some other kind of file.
bool pngCutOff(const std::vector<std::uint8_t>& b) {
    static const std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (b.size() < 8 || std::memcmp(b.data(), kSignature, 8) != 0) return false;
    std::size_t at = 8;
    while (b.size() - at >= 12) {
        std::size_t length = bigEndian(b, at, 4);
        const std::uint8_t* type = &b[at + 4];
        if (at == 8 && (std::memcmp(type, "IHDR", 4) != 0 || length != 13)) return false;
        if (length > b.size() - at - 12) return true;
        if (std::memcmp(type, "IEND", 4) == 0) return false;
        at += 12 + length;
    }
    return true;
}

// What keeps a font file from being used, or nothing. A TrueType or
// OpenType font starts with one of a few versions, and its table directory
// gives every table's place: a table that runs past the end means the file
// was cut off (FreeType opens it anyway and fails, or draws nothing, only
// for the glyphs it reaches).
const char* fontProblem(const std::vector<std::uint8_t>& b) {
    if (b.size() < 4) return "font file cut off";
    std::uint32_t version = bigEndian(b, 0, 4);
    // 1.0, "OTTO" (CFF outlines), "true" and "typ1" (Apple), "ttcf" (a collection).
    const bool font = version == 0x00010000u || version == 0x4F54544Fu || version == 0x74727565u ||
                      version == 0x74797031u || version == 0x74746366u;
    if (!font) return "not a font";
    if (b.size() < 12) return "font file cut off";
    // A collection lists fonts, not tables: only its header is checked.
    if (version == 0x74746366u) {
        return b.size() < 16 || 12 + std::size_t{bigEndian(b, 8, 4)} * 4 > b.size() ? "font file cut off" : nullptr;
    }
    std::size_t tables = bigEndian(b, 4, 2);
    if (12 + tables * 16 > b.size()) return "font file cut off";
    for (std::size_t t = 0; t < tables; ++t) {
        std::size_t at = 12 + t * 16;
        std::uint64_t offset = bigEndian(b, at + 8, 4), length = bigEndian(b, at + 12, 4);
        if (offset + length > b.size()) return "font file cut off";
    }
    return nullptr;
}

}  // namespace

TextureCache::TextureCache(Backend& backend, const AssetStore& assets) : backend_(backend), assets_(assets) {}

TextureCache::~TextureCache() { clear(); }

void TextureCache::clear() {
    for (auto& [key, texture] : entries_) {
        if (texture.id) backend_.releaseTexture(texture.id);
    }
    entries_.clear();
    fonts_.clear();
    fellBack_.clear();
}

Texture TextureCache::get(const std::string& file) {
    auto it = entries_.find(file);
    if (it != entries_.end()) return it->second;
    Texture texture;
    texture.file = file;
    if (auto bytes = assets_.read(file)) {
        std::optional<PictureSize> size = pngSize(*bytes);
        bool jpeg = false;
        if (!size) {
            size = jpegSize(*bytes);
            jpeg = size.has_value();
        }
        if (size && (size->width > kMaxPictureSide || size->height > kMaxPictureSide ||
                     std::uint64_t{size->width} * size->height > kMaxPicturePixels)) {
            logError("assets", "picture too large, refused: \"" + file + "\" (" + std::to_string(size->width) + " x " +
                                   std::to_string(size->height) + " pixels)");
        } else if (TextureInfo info = size ? backend_.loadPicture(file, *bytes) : TextureInfo{}) {
            if (jpeg && jpegCutOff(*bytes)) {
                // Decoded, but its lower rows are the decoder's grey.
                backend_.releaseTexture(info.id);
                logError("assets", "picture cut off (no end marker), refused: \"" + file + "\"");
            } else {
                texture.id = info.id;
                texture.width = info.width;
                texture.height = info.height;
            }
        } else if (!size && pngCutOff(*bytes)) {
            logError("assets", "picture cut off (no end chunk), refused: \"" + file + "\"");
        } else {
            // Only PNG and JPEG files reach a decoder.
            logError("assets", "not a picture: \"" + file + "\"");
        }
    }
    // Failures are kept too, so a broken file is reported once, not per frame.
    entries_.emplace(file, texture);
    return texture;
}

const std::vector<std::uint8_t>& TextureCache::font(const std::string& fontFile) {
    auto font = fonts_.find(fontFile);
    if (font != fonts_.end()) return font->second;
    auto bytes = assets_.read(fontFile);
    if (bytes && bytes->empty()) {
        unsaid_.emplace_back(fontFile, "empty font file \"" + fontFile + "\"");
    } else if (const char* problem = bytes ? fontProblem(*bytes) : nullptr) {
        unsaid_.emplace_back(fontFile, std::string(problem) + ", refused: \"" + fontFile + "\"");
        bytes->clear();
    }
    return fonts_.emplace(fontFile, bytes ? std::move(*bytes) : std::vector<std::uint8_t>{}).first->second;
}

TextureInfo TextureCache::render(const std::string& fontFile, int pointSize, const std::string& text) {
    std::vector<std::uint8_t>& bytes = fonts_[fontFile];
    if (bytes.empty()) return {};
    TextureInfo info = backend_.renderText(fontFile, bytes, pointSize, text);
    if (!info) {
        // A broken font is reported once, and not used again.
        unsaid_.emplace_back(fontFile, "cannot render text with font \"" + fontFile + "\"");
        bytes.clear();
    }
    return info;
}

Texture TextureCache::text(const std::string& fontFile, int pointSize, const std::string& text) {
    std::string key = "text:" + fontFile + "|" + std::to_string(pointSize) + "|" + text;
    auto it = entries_.find(key);
    if (it != entries_.end()) return it->second;
    Texture texture;
    texture.file = "text:" + text;
    font(fontFile);
    TextureInfo info = render(fontFile, pointSize, text);
    std::string drawnWith = info ? fontFile : std::string();
    // A font that cannot be used gives way to the next one that can, so the
    // text is still there to read.
    for (std::size_t k = 0; !info && k < fallbackFonts_.size(); ++k) {
        const std::string& other = fallbackFonts_[k];
        if (other == fontFile || font(other).empty()) continue;
        info = render(other, pointSize, text);
        if (info) drawnWith = other;
    }
    const bool fellBack = !drawnWith.empty() && drawnWith != fontFile;
    const std::string instead = "are drawn with \"" + drawnWith + "\"";
    // Each fault found on the way in one line, the text's own font's with
    // what is done instead.
    for (const auto& [file, fault] : unsaid_) {
        if (file == fontFile && fellBack && fellBack_.insert(fontFile).second) {
            logError("assets", fault + "; its texts " + instead);
        } else {
            logError("assets", fault);
        }
    }
    unsaid_.clear();
    // A font the store could not read has been named by it.
    if (fellBack && fellBack_.insert(fontFile).second) {
        logWarn("assets", "texts in \"" + fontFile + "\" " + instead);
    }
    if (info) {
        texture.id = info.id;
        texture.width = info.width;
        texture.height = info.height;
    }
    entries_.emplace(key, texture);
    return texture;
}

}  // namespace engine
