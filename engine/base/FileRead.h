// Reading a small text file from a path a person chose or left lying
// about: only a regular file, never more than a limit, and never a wait on
// a FIFO or a device.
#pragma once

#include <cstddef>
#include <string>

namespace engine {

// Reads the whole file into `text`. False, with `why` (the error's words,
// "a folder, not a file", "not a regular file (a device, FIFO or socket)",
// or "larger than " + `limitName`), when it cannot be opened, is not a
// regular file, or holds more than `maxBytes` (even if it grows while read).
bool readSmallFile(const std::string& path, std::size_t maxBytes, const std::string& limitName, std::string& text,
                   std::string& why);

}  // namespace engine
