// What the host test helpers share: a recorded host call, and the class
// paths of the test-only hosts.
#pragma once

#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/Log.h"

namespace hosttest {

struct RecordedCall {
    std::string method;
    std::vector<std::string> arguments;

    bool operator==(const RecordedCall&) const = default;
};

// For GoogleTest's messages.
void PrintTo(const RecordedCall& call, std::ostream* out);

// Exists, but has none of the game's methods.
inline constexpr char kEmptyHostClass[] = "org/melkey/hosttest/EmptyHost";
// The game's method names with other signatures.
inline constexpr char kWrongSignatureHostClass[] = "org/melkey/hosttest/WrongSignatureHost";
// The game's methods with the right signatures, but not static (JVM only).
inline constexpr char kInstanceHostClass[] = "org/melkey/hosttest/InstanceHost";
// Does not exist anywhere.
inline constexpr char kMissingHostClass[] = "org/melkey/hosttest/NoSuchHost";

// Captures log lines while it lives, then puts the previous sink back.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<engine::LogLine> lines() const;
    // Lines as "D/game: text", for readable expectations.
    std::vector<std::string> formatted() const;
    bool contains(std::string_view fragment) const;
    void clear();

private:
    struct Lines {
        std::mutex mutex;
        std::vector<engine::LogLine> lines;
    };
    std::shared_ptr<Lines> lines_;
    engine::LogSink previous_;
};

}  // namespace hosttest
