// Checks on the texts the host bridge hands to the JVM. constexpr so the
// build settings can be refused at compile time, not on a child's device.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace engine::host {

namespace detail {

constexpr bool isContinuation(unsigned char byte) { return (byte & 0xC0U) == 0x80U; }

constexpr unsigned char byteAt(std::string_view text, std::size_t index) {
    return static_cast<unsigned char>(text[index]);
}

// Length of the well-formed UTF-8 sequence at `index`, or 0. NUL counts as
// malformed because it would cut a C string short.
constexpr std::size_t utf8SequenceLength(std::string_view text, std::size_t index) {
    const unsigned char lead = byteAt(text, index);
    const std::size_t left = text.size() - index;
    auto continuesWith = [&](std::size_t count, unsigned char secondLow, unsigned char secondHigh) -> std::size_t {
        if (left < count + 1) return 0;
        const unsigned char second = byteAt(text, index + 1);
        if (second < secondLow || second > secondHigh) return 0;
        for (std::size_t i = 2; i <= count; ++i) {
            if (!isContinuation(byteAt(text, index + i))) return 0;
        }
        return count + 1;
    };
    if (lead == 0x00U) return 0;
    if (lead < 0x80U) return 1;
    if (lead >= 0xC2U && lead <= 0xDFU) return continuesWith(1, 0x80U, 0xBFU);
    if (lead == 0xE0U) return continuesWith(2, 0xA0U, 0xBFU);
    if (lead == 0xEDU) return continuesWith(2, 0x80U, 0x9FU);  // no surrogates
    if (lead >= 0xE1U && lead <= 0xEFU) return continuesWith(2, 0x80U, 0xBFU);
    if (lead == 0xF0U) return continuesWith(3, 0x90U, 0xBFU);
    if (lead >= 0xF1U && lead <= 0xF3U) return continuesWith(3, 0x80U, 0xBFU);
    if (lead == 0xF4U) return continuesWith(3, 0x80U, 0x8FU);
    return 0;
}

// Same for modified UTF-8, the JVM's encoding: U+0000 is C0 80, a
// supplementary character is two 3-byte surrogates, and 4-byte forms do
// not exist.
constexpr std::size_t modifiedUtf8SequenceLength(std::string_view text, std::size_t index) {
    const unsigned char lead = byteAt(text, index);
    const std::size_t left = text.size() - index;
    if (lead == 0x00U) return 0;
    if (lead < 0x80U) return 1;
    if (lead == 0xC0U) return left >= 2 && byteAt(text, index + 1) == 0x80U ? 2 : 0;
    if (lead >= 0xC2U && lead <= 0xDFU) return left >= 2 && isContinuation(byteAt(text, index + 1)) ? 2 : 0;
    if (lead >= 0xE0U && lead <= 0xEFU) {
        if (left < 3) return 0;
        const unsigned char second = byteAt(text, index + 1);
        if (!isContinuation(second) || (lead == 0xE0U && second < 0xA0U)) return 0;
        return isContinuation(byteAt(text, index + 2)) ? 3 : 0;
    }
    return 0;
}

constexpr bool isIdentifierStart(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '$';
}

constexpr bool isIdentifierPart(char c) { return isIdentifierStart(c) || (c >= '0' && c <= '9'); }

}  // namespace detail

// Well-formed UTF-8 without NUL: what can go into argv or a file name.
constexpr bool isUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = detail::utf8SequenceLength(text, i);
        if (length == 0) return false;
        i += length;
    }
    return true;
}

// What NewStringUTF reads safely: well-formed modified UTF-8 without a raw NUL.
constexpr bool isModifiedUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = detail::modifiedUtf8SequenceLength(text, i);
        if (length == 0) return false;
        i += length;
    }
    return true;
}

// A build setting must mean the same to the JVM and to the desktop: UTF-8
// with no supplementary characters (those are the only ones whose bytes
// differ in modified UTF-8) and no control characters.
constexpr bool isPortableText(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = detail::utf8SequenceLength(text, i);
        if (length == 0 || length == 4) return false;
        const unsigned char lead = detail::byteAt(text, i);
        if (lead < 0x20U || lead == 0x7FU) return false;
        if (lead == 0xC2U && detail::byteAt(text, i + 1) < 0xA0U) return false;  // C1 controls
        i += length;
    }
    return true;
}

// A JNI class path such as "org/melkey/piano/AppActivity": identifiers of
// ASCII letters, digits, '_' and '$' joined by single slashes.
constexpr bool isJniClassPath(std::string_view path) {
    if (path.empty()) return false;
    bool atSegmentStart = true;
    for (char c : path) {
        if (c == '/') {
            if (atSegmentStart) return false;
            atSegmentStart = true;
        } else if (atSegmentStart) {
            if (!detail::isIdentifierStart(c)) return false;
            atSegmentStart = false;
        } else if (!detail::isIdentifierPart(c)) {
            return false;
        }
    }
    return !atSegmentStart;
}

// Number of parameters of a "(Ljava/lang/String;...)V" signature, or nothing
// when the signature is not of that form (the only calls the bridge makes).
constexpr std::optional<std::size_t> stringParameterCount(std::string_view signature) {
    constexpr std::string_view stringType = "Ljava/lang/String;";
    if (signature.size() < 3 || signature.front() != '(' || !signature.ends_with(")V")) return std::nullopt;
    std::string_view parameters = signature.substr(1, signature.size() - 3);
    std::size_t count = 0;
    while (!parameters.empty()) {
        if (!parameters.starts_with(stringType)) return std::nullopt;
        parameters.remove_prefix(stringType.size());
        ++count;
    }
    return count;
}

}  // namespace engine::host
