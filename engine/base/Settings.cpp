/*
 * Turns key=value text into a list of string pairs and back, checking known keys against the rule
 * table. load() hands the file's text to parse(), which fills values_ only once the last line has
 * passed. The getters convert the stored string on each call; the setters change memory alone, and
 * nothing reaches the disk until save() writes what text() builds. Values stay strings, so a key
 * without a rule can be carried along without a type.
 */
#include "engine/base/Settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "engine/base/FileRead.h"
#include "engine/base/Log.h"

namespace engine {
namespace {

std::string trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    const std::size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// One failing key makes parse() give up the whole text, so an upper-case letter, a "-" or a 65th
// character costs more than its own line.
bool isKey(const std::string& key) {
    if (key.empty() || key.size() > 64) return false;
    return std::all_of(key.begin(), key.end(),
                       [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'; });
}

// The match is exact: "True" or "2" gives nullopt, which refusal() reports as not true or false.
std::optional<bool> flagOf(const std::string& value) {
    for (const char* yes : {"true", "yes", "on", "1"}) {
        if (value == yes) return true;
    }
    for (const char* no : {"false", "no", "off", "0"}) {
        if (value == no) return false;
    }
    return std::nullopt;
}

std::optional<long> numberOf(const std::string& value) {
    long number = 0;
    const char* end = value.data() + value.size();
    // from_chars stops at the first character it cannot use, so "12px" leaves `at` short of the
    // end and is refused. A leading "+" and a value too large for long come back as errors.
    auto [at, error] = std::from_chars(value.data(), end, number);
    if (error != std::errc() || at != end || value.empty()) return std::nullopt;
    return number;
}

// Why a known key's value is refused, or "" when it is right.
std::string refusal(const SettingRule& rule, const std::string& value) {
    if (rule.kind == SettingRule::Kind::Flag) return flagOf(value) ? "" : "not true or false";
    std::optional<long> number = numberOf(value);
    if (!number) return "not a whole number";
    if (*number < rule.lowest || *number > rule.highest) {
        return "not " + std::to_string(rule.lowest) + " to " + std::to_string(rule.highest);
    }
    return "";
}

}  // namespace

const SettingRule* Settings::ruleOf(const std::string& key) const {
    for (const SettingRule& rule : rules_) {
        if (key == rule.key) return &rule;
    }
    return nullptr;
}

// Points into values_, so the result must be used before put() or clear() changes the list.
const std::string* Settings::valueOf(const std::string& key) const {
    for (const auto& [name, value] : values_) {
        if (name == key) return &value;
    }
    return nullptr;
}

void Settings::put(const std::string& key, const std::string& value) {
    for (auto& [name, old] : values_) {
        if (name == key) {
            old = value;
            return;
        }
    }
    values_.emplace_back(key, value);
}

std::string Settings::parse(const std::string& text) {
    bool damaged = false;
    return parse(text, damaged);
}

std::string Settings::parse(const std::string& text, bool& damaged) {
    values_.clear();
    // Set before the first check, so each early return below reports damage without setting it
    // again; only the end of the text clears it.
    damaged = true;
    if (text.size() > kMaxBytes) return "larger than " + std::to_string(kMaxBytes) + " bytes";
    // Lines gather here and not in values_, so a bad line late in the text leaves no half-read
    // settings behind.
    std::vector<std::pair<std::string, std::string>> read;
    std::string refused;
    std::size_t start = 0;
    int number = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Control bytes (a NUL among them) are not a text file's.
        if (std::any_of(line.begin(), line.end(),
                        [](char c) { return static_cast<unsigned char>(c) < 0x20 && c != '\t'; })) {
            return "line " + std::to_string(number) + " is not text";
        }
        const std::string content = trimmed(line);
        if (content.empty() || content[0] == '#') continue;
        const std::size_t equals = content.find('=');
        // Without "=" the key is empty and isKey() refuses it, so `equals + 1` is not computed
        // from npos. The first "=" splits: "a=b=c" gives key "a" and value "b=c".
        const std::string key = equals == std::string::npos ? "" : trimmed(content.substr(0, equals));
        if (!isKey(key)) return "line " + std::to_string(number) + " is not key=value";
        const std::string value = trimmed(content.substr(equals + 1));
        if (const SettingRule* rule = ruleOf(key)) {
            if (std::string why = refusal(*rule, value); !why.empty()) {
                refused += (refused.empty() ? "" : ", ") + key + "=" + escapeForLog(value) + " (" + why + ")";
                // An earlier good value survives a refused one: with a range of 0 to 10, "v=5"
                // followed by "v=99" keeps 5.
                continue;
            }
        }
        bool replaced = false;
        for (auto& [name, old] : read) {
            if (name == key) {
                // The last duplicate wins but keeps the first one's place in the order.
                old = value;
                replaced = true;
            }
        }
        if (!replaced) read.emplace_back(key, value);
    }
    values_ = std::move(read);
    damaged = false;
    return refused.empty() ? "" : "values not used: " + refused;
}

std::string Settings::text() const {
    std::string out = "# Written by the game: one key=value a line.\n";
    // Known keys go first and without a size check, so when space runs out it is unknown keys that
    // are left out.
    for (const SettingRule& rule : rules_) {
        if (const std::string* value = valueOf(rule.key)) out += std::string(rule.key) + "=" + *value + "\n";
    }
    for (const auto& [key, value] : values_) {
        if (ruleOf(key)) continue;
        const std::string line = key + "=" + value + "\n";
        // Kept only while the file stays readable.
        if (out.size() + line.size() <= kMaxBytes) out += line;
    }
    return out;
}

std::string Settings::load(const std::string& path) {
    values_.clear();
    std::string text, why;
    if (!readSmallFile(path, kMaxBytes, std::to_string(kMaxBytes) + " bytes", text, why)) {
        // lstat looks at the name itself, so a link to a missing file still counts as there and
        // gets the message, not the silent "no settings yet".
        struct stat info {};
        // No file yet: nothing was chosen.
        if (::lstat(path.c_str(), &info) != 0 && errno == ENOENT) return "";
        return "settings \"" + escapeForLog(path) + "\" ignored: " + why;
    }
    bool damaged = false;
    why = parse(text, damaged);
    if (why.empty()) return "";
    return "settings \"" + escapeForLog(path) + "\"" + (damaged ? " ignored: " : ": ") + why;
}

bool Settings::save(const std::string& path, std::string& why) const {
    const std::string content = text();
    std::string temporary = path + ".XXXXXX";
    // mkstemp replaces the six X's in place, so `temporary` holds the real name afterwards. Being
    // in the same folder as `path` keeps the later rename within one file system.
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        why = "cannot write \"" + path + "\": " + std::strerror(errno);
        return false;
    }
    const char* at = content.data();
    std::size_t left = content.size();
    int err = 0;
    while (left > 0 && err == 0) {
        // One call may take only part of the bytes: if 1000 of 3000 are written, `at` moves on by
        // 1000 and 2000 remain for the next round.
        const ssize_t put = ::write(fd, at, left);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            // A write of zero bytes sets no errno, so a full disk is reported in its place, which
            // also ends the loop.
            err = put < 0 ? errno : ENOSPC;
        } else {
            at += put;
            left -= static_cast<std::size_t>(put);
        }
    }
    // On the disk before it takes the old file's name, so a crash leaves
    // the old file or the new one, never an empty one.
    if (err == 0 && ::fsync(fd) != 0) err = errno;
    // Closed even after a failure, to give the descriptor back; the first error is the one kept
    // for the message.
    if (::close(fd) != 0 && err == 0) err = errno;
    if (err == 0 && ::rename(temporary.c_str(), path.c_str()) != 0) err = errno;
    if (err == 0) return true;
    ::unlink(temporary.c_str());
    why = "cannot write \"" + path + "\": " + std::strerror(err);
    return false;
}

// nullopt stands alike for a key without a rule, a flag's key and a number not set, so the caller
// supplies the default.
std::optional<long> Settings::number(const std::string& key) const {
    const SettingRule* rule = ruleOf(key);
    const std::string* value = valueOf(key);
    if (!rule || rule->kind != SettingRule::Kind::Number || !value) return std::nullopt;
    return numberOf(*value);
}

std::optional<bool> Settings::flag(const std::string& key) const {
    const SettingRule* rule = ruleOf(key);
    const std::string* value = valueOf(key);
    if (!rule || rule->kind != SettingRule::Kind::Flag || !value) return std::nullopt;
    return flagOf(*value);
}

void Settings::setNumber(const std::string& key, long value) {
    const SettingRule* rule = ruleOf(key);
    if (!rule || rule->kind != SettingRule::Kind::Number) return;
    // With a range of 0 to 10, 15 is stored as "10". The rule's lowest must not exceed its
    // highest, or std::clamp is undefined.
    put(key, std::to_string(std::clamp(value, rule->lowest, rule->highest)));
}

void Settings::setFlag(const std::string& key, bool value) {
    const SettingRule* rule = ruleOf(key);
    if (!rule || rule->kind != SettingRule::Kind::Flag) return;
    put(key, value ? "true" : "false");
}

void Settings::clear(const std::string& key) {
    values_.erase(std::remove_if(values_.begin(), values_.end(), [&](const auto& kv) { return kv.first == key; }),
                  values_.end());
}

}  // namespace engine
