// Every file the game reads comes from one asset root. A path that is
// absolute or climbs out of the root is refused, with a log line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace engine {

class AssetStore {
public:
    explicit AssetStore(std::string root = {});

    void setRoot(std::string root) { root_ = std::move(root); }
    const std::string& root() const { return root_; }

    // True for a relative path that stays inside the root ("a/b.png"), false
    // for "", "/etc/passwd", "../x", "a/../../x", "a\\b" and NUL bytes.
    static bool isSafeRelativePath(const std::string& path);

    // The full path of a safe relative path, or nothing (logged).
    std::optional<std::string> resolve(const std::string& path) const;

    // The file's bytes, or nothing when it is unsafe, missing, unreadable or
    // larger than maxBytes (each logged once per call with the file's name).
    std::optional<std::vector<std::uint8_t>> read(const std::string& path) const;

    static constexpr std::size_t kMaxFileBytes = 32u * 1024u * 1024u;

private:
    std::string root_;
};

}  // namespace engine
