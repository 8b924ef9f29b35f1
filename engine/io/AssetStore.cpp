#include "engine/io/AssetStore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
// The browser's file system has no openat2; its files are the game's own
// preloaded assets, checked by their real paths alone.
#ifdef __linux__
#include <linux/openat2.h>
#include <sys/syscall.h>
#endif

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "engine/base/Log.h"

namespace engine {
namespace {

// Closes a descriptor when it goes out of scope.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }

private:
    int fd_;
};

AssetError errorOf(int err) {
    switch (err) {
        case ENOENT:
        case ENOTDIR: return AssetError::NotFound;
        case EACCES:
        case EPERM: return AssetError::PermissionDenied;
        case EXDEV: return AssetError::OutsideRoot;
        case ELOOP: return AssetError::SymlinkLoop;
        case ENXIO:
        case ENODEV:
        case EISDIR: return AssetError::NotRegularFile;
        default: return AssetError::ReadFailed;
    }
}

// A folder at the top of the root may be a link to a folder of the same name
// elsewhere (a root put together from others' folders, as tests do); inside
// it, as inside the root, nothing may lead out. The first part of `path` and
// the rest.
bool splitTop(const std::string& path, std::string& top, std::string& rest) {
    std::size_t slash = path.find('/');
    if (slash == std::string::npos) return false;
    top = path.substr(0, slash);
    rest = path.substr(slash + 1);
    return !top.empty() && top != "." && !rest.empty();
}

// Where openat2 is missing (old kernels, some seccomp filters): the real
// path, with every link followed, must lie inside the real path of the
// folder it is looked up in.
int openByRealPath(const std::string& base, const std::string& path, int flags, AssetError& error) {
    char baseReal[PATH_MAX], fileReal[PATH_MAX];
    std::string full = base + "/" + path;
    if (!::realpath(base.c_str(), baseReal) || !::realpath(full.c_str(), fileReal)) {
        error = errorOf(errno);
        return -1;
    }
    std::string prefix = baseReal;
    if (prefix != "/") prefix += "/";
    if (std::strncmp(fileReal, prefix.c_str(), prefix.size()) != 0) {
        error = AssetError::OutsideRoot;
        return -1;
    }
    int fd = ::open(fileReal, flags | O_NOFOLLOW);
    if (fd < 0) error = errorOf(errno);
    return fd;
}

// Opens the file beneath the root without following a link out of it and
// without waiting: a FIFO opened for reading with O_NONBLOCK returns at once.
int openBeneath(const std::string& root, const std::string& path, AssetError& error) {
    const int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    std::string base = root.empty() ? std::string(".") : root;
    std::string inside = path;
    std::string top, rest;
    struct stat link {};
    if (splitTop(path, top, rest) && ::lstat((base + "/" + top).c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        // Only to a folder called as the link is: "pictures" may not lead to
        // /etc, nor "note" to / and on to any file of the system.
        char real[PATH_MAX];
        if (!::realpath((base + "/" + top).c_str(), real)) {
            error = errorOf(errno);
            return -1;
        }
        const char* name = std::strrchr(real, '/');
        if (!name || top != name + 1) {
            error = AssetError::OutsideRoot;
            return -1;
        }
        base += "/" + top;
        inside = rest;
    }
#ifndef __linux__
    return openByRealPath(base, inside, flags, error);
#else
    Fd dir(::open(base.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!dir) {
        error = errorOf(errno);
        return -1;
    }
    open_how how{};
    how.flags = static_cast<std::uint64_t>(flags);
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    long fd = ::syscall(SYS_openat2, dir.get(), inside.c_str(), &how, sizeof how);
    if (fd >= 0) return static_cast<int>(fd);
    // Some container filters answer a system call they do not know with
    // EPERM rather than ENOSYS; a plain read-only open never gives EPERM.
    if (errno == ENOSYS || errno == EPERM) return openByRealPath(base, inside, flags, error);
    error = errorOf(errno);
    return -1;
#endif
}

}  // namespace

const char* assetErrorName(AssetError error) {
    switch (error) {
        case AssetError::NoError: return "none";
        case AssetError::UnsafePath: return "refused path outside the asset root";
        case AssetError::NotFound: return "missing file";
        case AssetError::PermissionDenied: return "permission denied";
        case AssetError::NotRegularFile: return "not a regular file";
        case AssetError::OutsideRoot: return "real location outside the asset root, refused";
        case AssetError::SymlinkLoop: return "symbolic link loop";
        case AssetError::TooLarge: return "file too large, refused";
        case AssetError::ReadFailed: return "cannot read";
    }
    return "?";
}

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

bool AssetStore::logOnce(const std::string& tag, const std::string& text) const {
    if (!reported_.insert(tag + "\n" + text).second) return false;
    logError(tag, text);
    return true;
}

std::optional<std::vector<std::uint8_t>> AssetStore::read(const std::string& path) const {
    AssetError error = AssetError::NoError;
    std::optional<std::vector<std::uint8_t>> bytes = read(path, error);
    if (!bytes) {
        // "missing file \"x\"", "permission denied: \"x\"", ...
        const char* why = assetErrorName(error);
        std::string separator = error == AssetError::NotFound ? " " : ": ";
        logOnce("assets", why + separator + "\"" + path + "\"");
    }
    return bytes;
}

std::optional<std::vector<std::uint8_t>> AssetStore::read(const std::string& path, AssetError& error) const {
    error = AssetError::NoError;
    if (!isSafeRelativePath(path)) {
        error = AssetError::UnsafePath;
        return std::nullopt;
    }
    Fd file(openBeneath(root_, path, error));
    if (!file) return std::nullopt;
    struct stat info {};
    if (::fstat(file.get(), &info) != 0) {
        error = AssetError::ReadFailed;
        return std::nullopt;
    }
    if (!S_ISREG(info.st_mode)) {
        error = AssetError::NotRegularFile;
        return std::nullopt;
    }
    if (static_cast<std::uint64_t>(info.st_size) > kMaxFileBytes) {
        error = AssetError::TooLarge;
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes;
    bytes.reserve(static_cast<std::size_t>(info.st_size));
    std::uint8_t buffer[65536];
    for (;;) {
        ssize_t got = ::read(file.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            error = AssetError::ReadFailed;
            return std::nullopt;
        }
        if (got == 0) break;
        // A file that grows while it is read is held to the same limit.
        if (bytes.size() + static_cast<std::size_t>(got) > kMaxFileBytes) {
            error = AssetError::TooLarge;
            return std::nullopt;
        }
        bytes.insert(bytes.end(), buffer, buffer + got);
    }
    return bytes;
}

std::string AssetStore::checkRoot(const std::string& root) {
    std::string name = "asset folder \"" + (root.empty() ? std::string(".") : root) + "\"";
    struct stat info {};
    if (::stat(root.empty() ? "." : root.c_str(), &info) != 0) {
        int err = errno;
        if (err == ENOENT || err == ENOTDIR) return name + " does not exist";
        return name + " cannot be read: " + std::strerror(err);
    }
    if (!S_ISDIR(info.st_mode)) return name + " is not a folder";
    // Listing and opening files inside need both.
    if (::access(root.empty() ? "." : root.c_str(), R_OK | X_OK) != 0) {
        return name + " cannot be read: " + std::strerror(errno);
    }
    return {};
}

}  // namespace engine
