// Writing a whole file with every step checked: a full disk, a file-size
// limit or a failing close is reported, and the cut file removed, instead of
// leaving a picture that ends half way.
#pragma once

#include <cstddef>
#include <string>

namespace engine {

// Writes the bytes to `path` (made or truncated). False, with `why` ("cannot
// write \"x.png\": No space left on device"), when any write or the close
// fails; a partial regular file is then removed.
bool writeWholeFile(const std::string& path, const void* data, std::size_t size, std::string& why);

}  // namespace engine
