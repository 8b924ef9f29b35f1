// Every file the game reads comes from one asset root. A path that is
// absolute or climbs out of the root is refused, with a log line; so is a
// path whose real location is outside the root (a symbolic link out of it),
// and anything that is not a regular file (a folder, a FIFO, a device),
// which is never opened in a way that could block. A folder at the top of
// the root may itself be a link to a folder of the same name elsewhere (a
// root put together from others' folders); inside it the same rule holds.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace engine {

// Why a file of the asset root could not be read.
enum class AssetError {
    NoError,
    UnsafePath,        // absolute, "..", a backslash or a NUL byte
    NotFound,          // no such file (or a folder on the way is missing)
    PermissionDenied,  // the file or a folder on the way may not be read
    NotRegularFile,    // a folder, FIFO, socket or device
    OutsideRoot,       // its real location (through a link) is outside the root
    SymlinkLoop,       // links that lead round in a circle (or too many)
    TooLarge,          // beyond AssetStore::kMaxFileBytes
    ReadFailed,        // an input/output error while reading
};

// The words a log line uses for an error ("permission denied").
const char* assetErrorName(AssetError error);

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

    // The file's bytes, or nothing when it cannot be read (AssetError says
    // why). A failure is logged once per file and store, naming the file and
    // the reason.
    std::optional<std::vector<std::uint8_t>> read(const std::string& path) const;
    // The same, with the reason given back instead of logged.
    std::optional<std::vector<std::uint8_t>> read(const std::string& path, AssetError& error) const;

    // Logs the line the first time this store is asked to; true then. Bad
    // files are reported once per run, however often they are asked for.
    bool logOnce(const std::string& tag, const std::string& text) const;

    // An empty string when `root` is a folder the game can read; otherwise
    // one line saying what is wrong with it ("asset folder \"x\" does not
    // exist"). A missing root would otherwise show as one "missing file"
    // line per file.
    static std::string checkRoot(const std::string& root);

    static constexpr std::size_t kMaxFileBytes = 32u * 1024u * 1024u;

private:
    std::string root_;
    mutable std::set<std::string> reported_;
};

}  // namespace engine
