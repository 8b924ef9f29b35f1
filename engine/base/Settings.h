// A few remembered choices in a small text file, one `key=value` a line
// ("#" starts a comment line). The keys a program knows are rows of a table
// of rules (a yes/no flag, or a whole number in a range), so a new setting
// is one more row. Reading trusts nothing: the file must be a regular file
// of at most kMaxBytes of text whose every line is a comment, blank or
// `key=value`, or it is ignored whole; a known key with a value its rule
// refuses is dropped alone; unknown keys are kept as they are and written
// back, so a newer build's settings outlive an older build. Writing goes to
// a temporary file beside it, renamed over the old one, so a crash or a
// full disk never leaves half a file.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace engine {

struct SettingRule {
    enum class Kind { Flag, Number };
    const char* key;  // lower-case letters, digits and "_"
    Kind kind;
    // The range of a Number, both ends allowed.
    long lowest = 0;
    long highest = 0;
};

class Settings {
public:
    static constexpr std::size_t kMaxBytes = 4096;

    explicit Settings(std::vector<SettingRule> rules) : rules_(std::move(rules)) {}

    // Replaces every value with the text's. Returns what to say about it in
    // one line, or "" when all was well. Damaged text (a line that is not
    // `key=value`, bytes that are not text, too long) keeps nothing;
    // refused values are dropped and named.
    std::string parse(const std::string& text);
    // The file's text: the known keys in the table's order, then the
    // unknown ones kept from the file (as many as fit in kMaxBytes).
    std::string text() const;

    // Reads the file: "" when it was read or is not there (no settings yet),
    // otherwise the one line to log ("settings \"PATH\" ignored: ...").
    std::string load(const std::string& path);
    // Writes the file atomically; false, with why, when it cannot.
    bool save(const std::string& path, std::string& why) const;

    std::optional<long> number(const std::string& key) const;
    std::optional<bool> flag(const std::string& key) const;
    // Set a known key's value (a number is held to its range); an unknown
    // key is not set.
    void setNumber(const std::string& key, long value);
    void setFlag(const std::string& key, bool value);
    void clear(const std::string& key);

private:
    std::string parse(const std::string& text, bool& damaged);
    const SettingRule* ruleOf(const std::string& key) const;
    const std::string* valueOf(const std::string& key) const;
    void put(const std::string& key, const std::string& value);

    std::vector<SettingRule> rules_;
    // In the file's order; the known keys' values already checked.
    std::vector<std::pair<std::string, std::string>> values_;
};

}  // namespace engine
