#include "engine/base/FileRead.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace engine {

bool readSmallFile(const std::string& path, std::size_t maxBytes, const std::string& limitName, std::string& text,
                   std::string& why) {
    text.clear();
    // Opened without waiting (a FIFO would block an ordinary open for ever)
    // and read only when it is a regular file of an allowed size.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        why = std::strerror(errno);
        return false;
    }
    struct stat info {};
    why.clear();
    if (::fstat(fd, &info) != 0) {
        why = std::strerror(errno);
    } else if (S_ISDIR(info.st_mode)) {
        why = "a folder, not a file";
    } else if (!S_ISREG(info.st_mode)) {
        why = "not a regular file (a device, FIFO or socket)";
    } else if (static_cast<std::uint64_t>(info.st_size) > maxBytes) {
        why = "larger than " + limitName;
    } else {
        char buffer[65536];
        for (;;) {
            ssize_t got = ::read(fd, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) {
                why = std::strerror(errno);
                break;
            }
            if (got == 0) break;
            // Held to the limit even if it grows while it is read.
            if (text.size() + static_cast<std::size_t>(got) > maxBytes) {
                why = "larger than " + limitName;
                break;
            }
            text.append(buffer, static_cast<std::size_t>(got));
        }
    }
    ::close(fd);
    if (why.empty()) return true;
    text.clear();
    return false;
}

}  // namespace engine
