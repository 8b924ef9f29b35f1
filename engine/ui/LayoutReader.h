// Reads a UI layout file (docs/layout-format.md) into a widget tree.
#pragma once

#include <string>

#include "engine/ui/Widget.h"

namespace engine::ui {

enum class LayoutError {
    None,
    Unreadable,      // missing, unsafe path, too large
    NotJson,         // the bytes are not JSON
    BadShape,        // JSON, but not a layout of our format
    TooDeep,         // nesting beyond kMaxDepth
    TooManyWidgets,  // beyond kMaxWidgets
};

const char* layoutErrorName(LayoutError error);

struct LayoutResult {
    Widget* root = nullptr;  // autoreleased; nullptr on error
    LayoutError error = LayoutError::None;
    std::string detail;
};

class LayoutReader {
public:
    static constexpr int kMaxDepth = 32;
    static constexpr int kMaxWidgets = 4096;
    static constexpr std::size_t kMaxBytes = 4u * 1024u * 1024u;
    // Every number of a layout lies within +-kMaxNumber (a page is 960 wide).
    static constexpr double kMaxNumber = 1e6;

    // Reads a file of the asset root. Errors are logged with the file name,
    // once per file and run.
    static LayoutResult readFile(const std::string& file);
    // Parses a layout from text (name is used in log lines).
    static LayoutResult parse(const std::string& name, const std::string& text);

    // The root of the file, or nullptr; the common call.
    static Widget* widgetFromFile(const std::string& file) { return readFile(file).root; }

private:
    // parse without the log line.
    static LayoutResult read(const std::string& name, const std::string& text);
};

}  // namespace engine::ui
