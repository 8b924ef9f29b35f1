// Pictures and rendered texts, decoded once and shared.
#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/backend/Backend.h"
#include "engine/io/AssetStore.h"

namespace engine {

struct Texture {
    TextureId id = 0;
    int width = 0;
    int height = 0;
    std::string file;  // the picture's asset path, or "text:" and the text
    explicit operator bool() const { return id != 0; }
};

class TextureCache {
public:
    TextureCache(Backend& backend, const AssetStore& assets);
    ~TextureCache();
    TextureCache(const TextureCache&) = delete;
    TextureCache& operator=(const TextureCache&) = delete;

    // The picture of an asset file. A file that cannot be read or decoded is
    // logged once and yields an empty texture (with the file name kept).
    Texture get(const std::string& file);
    // A text rendered with a TrueType font file of the asset root; when that
    // font cannot be read or used, with the first fallback font that can
    // (said once per font), so the words are still drawn.
    Texture text(const std::string& fontFile, int pointSize, const std::string& text);
    // The fonts tried, in order, for a text whose own font cannot be used.
    void setFallbackFonts(std::vector<std::string> fontFiles) { fallbackFonts_ = std::move(fontFiles); }

    std::size_t size() const { return entries_.size(); }
    // Drops every texture (the next get decodes again).
    void clear();

private:
    // The font file's bytes, read once; empty when it cannot be used.
    const std::vector<std::uint8_t>& font(const std::string& fontFile);
    // Nothing when the font cannot draw (it is then reported and let go).
    TextureInfo render(const std::string& fontFile, int pointSize, const std::string& text);

    Backend& backend_;
    const AssetStore& assets_;
    std::unordered_map<std::string, Texture> entries_;
    std::unordered_map<std::string, std::vector<std::uint8_t>> fonts_;
    std::vector<std::string> fallbackFonts_;
    std::unordered_set<std::string> fellBack_;  // fonts whose fallback has been said
    // Faults of fonts found while a text is made, said together at its end.
    std::vector<std::pair<std::string, std::string>> unsaid_;
};

}  // namespace engine
