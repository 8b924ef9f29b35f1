/*
 * Pins down the text checks that guard what is passed to JNI: string encodings, class paths and
 * method signatures. Each group is a table of named cases run through one parameterized test, so a
 * new case needs only a new row. A few checks are also made with static_assert, which requires
 * those functions to stay usable in constant expressions.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string_view>

#include "engine/host/TextChecks.h"

namespace {

using engine::host::isJniClassPath;
using engine::host::isModifiedUtf8;
using engine::host::isPortableText;
using engine::host::isUtf8;
using engine::host::stringParameterCount;
using namespace std::string_view_literals;

// The checks run at compile time on the build settings.
static_assert(isJniClassPath("org/melkey/piano/AppActivity"));
// Four-byte UTF-8 is valid in ordinary UTF-8 but not in modified UTF-8, so it is not portable.
static_assert(!isPortableText("\xF0\x9F\x8E\xB9"));
static_assert(stringParameterCount("()V") == 0);

struct TextCase {
    // Used as the generated test name, so only letters, digits and underscores will do.
    const char* name;
    std::string_view text;
    bool utf8;
    bool modifiedUtf8;
    // In these rows, true only if both encodings accept the text and it holds no control
    // character.
    bool portable;
};

void PrintTo(const TextCase& c, std::ostream* out) { *out << c.name; }

// The sv suffix keeps the length of texts with a NUL inside: "a\0b"sv has 3 characters. The two
// supplementary rows hold the same character, U+1F3B9: four bytes in UTF-8, or the surrogates D83C
// and DFB9 at three bytes each in modified UTF-8. Overlong rows spell a value in more bytes than
// needed, as C1 BF does for 7F. F4 90 80 80 would be 110000 hex, one past the last Unicode code
// point. A raw NUL is refused by all three checks.
const TextCase kTextCases[] = {
    {"empty", ""sv, true, true, true},
    {"ascii_address", "support@melkey.example"sv, true, true, true},
    {"two_byte", "caf\xC3\xA9"sv, true, true, true},
    {"no_break_space", "\xC2\xA0"sv, true, true, true},
    {"three_byte", "\xE6\x97\xA5"sv, true, true, true},
    {"last_bmp_character", "\xEF\xBF\xBF"sv, true, true, true},
    {"supplementary_as_utf8", "\xF0\x9F\x8E\xB9"sv, true, false, false},
    {"supplementary_as_surrogates", "\xED\xA0\xBC\xED\xBE\xB9"sv, false, true, false},
    {"raw_nul", "a\0b"sv, false, false, false},
    {"encoded_nul", "\xC0\x80"sv, false, true, false},
    {"overlong_two_byte", "\xC1\xBF"sv, false, false, false},
    {"overlong_c0", "\xC0\x81"sv, false, false, false},
    {"overlong_three_byte", "\xE0\x80\x80"sv, false, false, false},
    {"above_unicode", "\xF4\x90\x80\x80"sv, false, false, false},
    {"stray_ff", "a\xFF"sv, false, false, false},
    {"lone_continuation", "\x80"sv, false, false, false},
    {"truncated_two_byte", "\xC3"sv, false, false, false},
    {"truncated_three_byte", "\xE6\x97"sv, false, false, false},
    {"truncated_four_byte", "\xF0\x9F\x8E"sv, false, false, false},
    {"bad_continuation", "\xE6\x41\x41"sv, false, false, false},
    {"newline", "a\nb"sv, true, true, false},
    {"tab", "a\tb"sv, true, true, false},
    {"delete", "\x7F"sv, true, true, false},
    {"c1_control", "\xC2\x85"sv, true, true, false},
};

class TextCheckTest : public testing::TestWithParam<TextCase> {};

// Runs all three checks on the same text, so a row shows where they disagree.
TEST_P(TextCheckTest, ClassifiesText) {
    const TextCase& c = GetParam();
    EXPECT_EQ(isUtf8(c.text), c.utf8);
    EXPECT_EQ(isModifiedUtf8(c.text), c.modifiedUtf8);
    EXPECT_EQ(isPortableText(c.text), c.portable);
}

INSTANTIATE_TEST_SUITE_P(Texts, TextCheckTest, testing::ValuesIn(kTextCases),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

struct ClassPathCase {
    const char* name;
    std::string_view path;
    bool valid;
};

void PrintTo(const ClassPathCase& c, std::ostream* out) { *out << c.name; }

// Packages are separated by slashes, not dots, and no part may be empty. A digit may appear within
// a part, as in "A1", but not begin one, as in "1A". Descriptors such as "[Ljava/lang/String;" are
// refused, since this check takes bare class names only.
const ClassPathCase kClassPathCases[] = {
    {"default", "org/melkey/piano/AppActivity", true},
    {"no_package", "AppActivity", true},
    {"nested", "org/melkey/Outer$Inner", true},
    {"underscore_and_dollar", "_a/$b", true},
    {"digits_inside", "org/A1/b2", true},
    {"empty", "", false},
    {"dotted", "org.melkey.AppActivity", false},
    {"leading_slash", "/org/A", false},
    {"trailing_slash", "org/A/", false},
    {"double_slash", "org//A", false},
    {"digit_first", "org/1A", false},
    {"space", "org/A B", false},
    {"non_ascii", "org/caf\xC3\xA9", false},
    {"array_descriptor", "[Ljava/lang/String;", false},
    {"semicolon", "org/A;", false},
};

class ClassPathTest : public testing::TestWithParam<ClassPathCase> {};

TEST_P(ClassPathTest, AcceptsOnlyJniClassPaths) { EXPECT_EQ(isJniClassPath(GetParam().path), GetParam().valid); }

INSTANTIATE_TEST_SUITE_P(ClassPaths, ClassPathTest, testing::ValuesIn(kClassPathCases),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

struct SignatureCase {
    const char* name;
    std::string_view signature;
    // Empty means the signature is not supported at all, which differs from 0, a valid signature
    // without parameters.
    std::optional<std::size_t> count;
};

void PrintTo(const SignatureCase& c, std::ostream* out) { *out << c.name; }

// Only string parameters and a void return are accepted, and the whole text must match: one
// trailing space after "()V" is enough to refuse it. A string followed by an int gives no count
// instead of a count of 1.
const SignatureCase kSignatureCases[] = {
    {"no_arguments", "()V", 0},
    {"one_string", "(Ljava/lang/String;)V", 1},
    {"three_strings", "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)V", 3},
    {"int_argument", "(I)V", std::nullopt},
    {"returns_int", "()I", std::nullopt},
    {"object_argument", "(Ljava/lang/Object;)V", std::nullopt},
    {"string_without_semicolon", "(Ljava/lang/String)V", std::nullopt},
    {"string_then_int", "(Ljava/lang/String;I)V", std::nullopt},
    {"no_open_parenthesis", "Ljava/lang/String;)V", std::nullopt},
    {"only_parenthesis", "(", std::nullopt},
    {"empty", "", std::nullopt},
    {"trailing_space", "()V ", std::nullopt},
};

class SignatureTest : public testing::TestWithParam<SignatureCase> {};

TEST_P(SignatureTest, CountsStringParameters) {
    EXPECT_EQ(stringParameterCount(GetParam().signature), GetParam().count);
}

INSTANTIATE_TEST_SUITE_P(Signatures, SignatureTest, testing::ValuesIn(kSignatureCases),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

}  // namespace
