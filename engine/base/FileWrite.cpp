#include "engine/base/FileWrite.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace engine {

bool writeWholeFile(const std::string& path, const void* data, std::size_t size, std::string& why) {
    auto failed = [&](int err) {
        why = "cannot write \"" + path + "\": " + std::strerror(err);
        return false;
    };
    // Without waiting: a FIFO put in the file's place, with no one reading
    // it, would block the open for ever; so it fails at once.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0644);
    if (fd < 0) return failed(errno);
    // Only a regular file is removed after a failure: the path may name a
    // device (/dev/full) that must stay.
    struct stat info {};
    bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    const auto* at = static_cast<const char*>(data);
    std::size_t left = size;
    int err = 0;
    while (left > 0) {
        ssize_t put = ::write(fd, at, left);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            // A short write that makes no progress is the disk or the limit.
            err = put < 0 ? errno : ENOSPC;
            break;
        }
        at += put;
        left -= static_cast<std::size_t>(put);
    }
    // Some file systems report a failed write only at close.
    if (::close(fd) != 0 && err == 0) err = errno;
    if (err == 0) return true;
    if (regular) ::unlink(path.c_str());
    return failed(err);
}

}  // namespace engine
