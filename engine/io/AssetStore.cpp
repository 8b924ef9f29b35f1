#include "engine/io/AssetStore.h"

#include <cstdio>
#include <memory>

#include "engine/base/Log.h"

namespace engine {

AssetStore::AssetStore(std::string root) : root_(std::move(root)) {}

bool AssetStore::isSafeRelativePath(const std::string& path) {
    if (path.empty() || path.front() == '/') return false;
    if (path.find('\0') != std::string::npos || path.find('\\') != std::string::npos) return false;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        std::string part = path.substr(start, end - start);
        if (part == "..") return false;
        start = end + 1;
    }
    return true;
}

std::optional<std::string> AssetStore::resolve(const std::string& path) const {
    if (!isSafeRelativePath(path)) {
        logError("assets", "refused path outside the asset root: \"" + path + "\"");
        return std::nullopt;
    }
    if (root_.empty()) return path;
    return root_ + "/" + path;
}

std::optional<std::vector<std::uint8_t>> AssetStore::read(const std::string& path) const {
    std::optional<std::string> full = resolve(path);
    if (!full) return std::nullopt;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(full->c_str(), "rb"), std::fclose);
    if (!file) {
        logError("assets", "missing file \"" + path + "\"");
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes;
    std::uint8_t buffer[65536];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) {
        if (bytes.size() + got > kMaxFileBytes) {
            logError("assets", "file too large, refused: \"" + path + "\"");
            return std::nullopt;
        }
        bytes.insert(bytes.end(), buffer, buffer + got);
    }
    if (std::ferror(file.get())) {
        logError("assets", "cannot read \"" + path + "\"");
        return std::nullopt;
    }
    return bytes;
}

}  // namespace engine
