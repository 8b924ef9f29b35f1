#include "engine/io/TextureCache.h"

#include "engine/base/Log.h"

namespace engine {

TextureCache::TextureCache(Backend& backend, const AssetStore& assets) : backend_(backend), assets_(assets) {}

TextureCache::~TextureCache() { clear(); }

void TextureCache::clear() {
    for (auto& [key, texture] : entries_) {
        if (texture.id) backend_.releaseTexture(texture.id);
    }
    entries_.clear();
    fonts_.clear();
}

Texture TextureCache::get(const std::string& file) {
    auto it = entries_.find(file);
    if (it != entries_.end()) return it->second;
    Texture texture;
    texture.file = file;
    if (auto bytes = assets_.read(file)) {
        TextureInfo info = backend_.loadPicture(file, *bytes);
        if (info) {
            texture.id = info.id;
            texture.width = info.width;
            texture.height = info.height;
        } else {
            logError("assets", "not a picture: \"" + file + "\"");
        }
    }
    // Failures are kept too, so a broken file is reported once, not per frame.
    entries_.emplace(file, texture);
    return texture;
}

Texture TextureCache::text(const std::string& fontFile, int pointSize, const std::string& text) {
    std::string key = "text:" + fontFile + "|" + std::to_string(pointSize) + "|" + text;
    auto it = entries_.find(key);
    if (it != entries_.end()) return it->second;
    Texture texture;
    texture.file = "text:" + text;
    auto font = fonts_.find(fontFile);
    if (font == fonts_.end()) {
        auto bytes = assets_.read(fontFile);
        font = fonts_.emplace(fontFile, bytes ? std::move(*bytes) : std::vector<std::uint8_t>{}).first;
    }
    if (!font->second.empty()) {
        TextureInfo info = backend_.renderText(fontFile, font->second, pointSize, text);
        if (info) {
            texture.id = info.id;
            texture.width = info.width;
            texture.height = info.height;
        } else {
            // A broken font is reported once; its texts stay blank.
            logError("assets", "cannot render text with font \"" + fontFile + "\"");
            font->second.clear();
        }
    }
    entries_.emplace(key, texture);
    return texture;
}

}  // namespace engine
