// The settings file: what is read from it, what is refused, and what is
// written back.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "engine/base/Settings.h"

namespace {

namespace fs = std::filesystem;
using Kind = engine::SettingRule::Kind;

// The rule table that the tests here share. Each call builds fresh settings with no values, so
// loading into a second object shows only what the file holds.
engine::Settings make() {
    return engine::Settings({{"volume", Kind::Number, 0, 100}, {"mute", Kind::Flag}, {"left", Kind::Number, -50, 50}});
}

struct ParseCase {
    const char* name;
    // A std::string rather than a char pointer, because some rows hold NUL bytes. Those rows pass
    // an explicit length, since a string built from the bare literal would end at the first NUL; a
    // change to such a literal needs its length counted again.
    std::string text;
    // nullopt means that no value may be reported after the parse, whether the key was absent or
    // its value was refused.
    std::optional<long> volume;
    std::optional<bool> mute;
    // Words the one line to log holds ("" : nothing to say).
    const char* problem;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in a failure
// instead of the struct's bytes.
void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }

const ParseCase kParses[] = {
    {"plain", "volume=40\nmute=true\n", 40, true, ""},
    {"no_last_newline", "mute=false\nvolume=0", 0, false, ""},
    {"spaces_comments_and_crlf", "# chosen by a parent\r\n  volume = 70 \r\n\r\n\tmute=no\r\n", 70, false, ""},
    {"other_words_for_yes", "mute=on\n", std::nullopt, true, ""},
    {"the_last_of_a_key_wins", "volume=10\nvolume=90\n", 90, std::nullopt, ""},
    {"unknown_keys_ignored", "listen=true\nsomething_new=3 4\nvolume=20\n", 20, std::nullopt, ""},
    {"empty", "", std::nullopt, std::nullopt, ""},
    {"negative_in_range", "left=-50\n", std::nullopt, std::nullopt, ""},
    {"above_the_range", "volume=250\nmute=true\n", std::nullopt, true, "volume=250 (not 0 to 100)"},
    {"below_the_range", "volume=-1\n", std::nullopt, std::nullopt, "volume=-1 (not 0 to 100)"},
    {"far_too_big", "volume=99999999999999999999\n", std::nullopt, std::nullopt, "not a whole number"},
    {"a_sign_is_not_a_number", "volume=+5\n", std::nullopt, std::nullopt, "not a whole number"},
    {"a_fraction", "volume=40.5\n", std::nullopt, std::nullopt, "not a whole number"},
    {"a_word", "volume=loud\nmute=true\n", std::nullopt, true, "not a whole number"},
    {"an_empty_value", "volume=\n", std::nullopt, std::nullopt, "not a whole number"},
    {"a_flag_that_is_no_flag", "mute=maybe\nvolume=30\n", 30, std::nullopt, "mute=maybe (not true or false)"},
    {"a_line_that_is_not_key_value", "volume=40\nhello\n", std::nullopt, std::nullopt, "line 2 is not key=value"},
    {"a_key_with_capitals", "Volume=40\n", std::nullopt, std::nullopt, "line 1 is not key=value"},
    {"no_key", "=40\n", std::nullopt, std::nullopt, "line 1 is not key=value"},
    {"binary",
     std::string("\x7f"
                 "ELF\x02\x01\x01\0\0\0volume=40\n",
                 20),
     std::nullopt, std::nullopt, "not text"},
    {"a_nul_in_a_value", std::string("volume=40\0\nmute=true\n", 21), std::nullopt, std::nullopt, "line 1 is not text"},
    {"too_long", std::string(5000, '#'), std::nullopt, std::nullopt, "larger than 4096 bytes"},
};

class SettingsParseTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(SettingsParseTest, KeepsOnlyWhatItsRulesAllow) {
    const ParseCase& c = GetParam();
    engine::Settings settings = make();
    const std::string problem = settings.parse(c.text);
    EXPECT_EQ(settings.number("volume"), c.volume);
    EXPECT_EQ(settings.flag("mute"), c.mute);
    // True when the expected text is not empty. It is then searched for as a part of the message,
    // so the wording around it is free to change.
    if (*c.problem) {
        EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
        // The caller logs the message as a single line, so it must not carry a newline over from
        // the file.
        EXPECT_EQ(problem.find('\n'), std::string::npos) << problem;
    } else {
        EXPECT_EQ(problem, "");
    }
}

// GoogleTest takes only letters, digits and underscores in these names and wants them unique,
// which binds the name column of the table.
INSTANTIATE_TEST_SUITE_P(Settings, SettingsParseTest, ::testing::ValuesIn(kParses),
                         [](const auto& p) { return std::string(p.param.name); });

// Gives each test its own empty folder, named by process id and test name so that runs side by
// side do not collide.
class SettingsFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = (fs::temp_directory_path() / ("melkey-settings-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name()))
                   .string();
        fs::remove_all(dir_);
        // Creates parent folders as well, because the name of a parameterised test has a slash in
        // it, as in "IsIgnoredWithOneLine/folder".
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string dir_;
};

TEST_F(SettingsFileTest, WhatIsSavedIsReadBackAndUnknownKeysSurvive) {
    const std::string path = dir_ + "/settings.txt";
    // The temporary stream closes at the end of the statement, so the text is on disk before
    // load() reads it.
    std::ofstream(path) << "listen=true\nvolume=10\n";
    engine::Settings first = make();
    EXPECT_EQ(first.load(path), "");
    first.setNumber("volume", 60);
    first.setFlag("mute", true);
    // Held to the rule's range.
    first.setNumber("left", -80);
    // Not a key of the table: not set.
    first.setFlag("unheard_of", true);
    std::string why;
    ASSERT_TRUE(first.save(path, why)) << why;

    engine::Settings second = make();
    EXPECT_EQ(second.load(path), "");
    EXPECT_EQ(second.number("volume"), 60);
    EXPECT_EQ(second.flag("mute"), true);
    EXPECT_EQ(second.number("left"), -50);
    std::ifstream in(path);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The newlines on both sides make this match a whole line. The leading one also means that
    // none of these three entries may be the first line of the saved file.
    EXPECT_NE(text.find("\nvolume=60\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nmute=true\n"), std::string::npos) << text;
    // No rule names this key, so it can only have come through from the file that was loaded.
    EXPECT_NE(text.find("\nlisten=true\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("unheard_of"), std::string::npos) << text;
    // Nothing left beside it: the temporary file took the file's name.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // The mask strips the file type bits; what remains must be read and write for the owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(SettingsFileTest, NoFileIsNoFault) {
    engine::Settings settings = make();
    // A missing file gives no message at all, unlike a link that leads nowhere, which kDamaged
    // expects to be reported.
    EXPECT_EQ(settings.load(dir_ + "/none.txt"), "");
    EXPECT_EQ(settings.number("volume"), std::nullopt);
}

// One way to spoil the settings path. The maker is a plain function pointer, so the lambdas in the
// table cannot capture anything and get the path as their argument.
struct DamagedCase {
    const char* name;
    // Puts something at the path.
    void (*make)(const std::string& path);
    // Part of the line that load() must return.
    const char* why;
};

void PrintTo(const DamagedCase& c, std::ostream* os) { *os << c.name; }

// The fifo and the device also check that load() comes back: a plain open of a fifo for reading
// waits for a writer, and /dev/zero has no end.
const DamagedCase kDamaged[] = {
    {"folder", [](const std::string& p) { fs::create_directory(p); }, "a folder, not a file"},
    {"fifo", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, "not a regular file"},
    {"device", [](const std::string& p) { fs::create_symlink("/dev/zero", p); }, "not a regular file"},
    {"huge",
     [](const std::string& p) {
         std::ofstream out(p);
         // 1000 lines of 10 bytes make 10000 bytes, well over the limit of 4096, though each line
         // is good by itself.
         for (int i = 0; i < 1000; ++i) out << "volume=40\n";
     },
     "larger than 4096 bytes"},
    {"garbage",
     [](const std::string& p) {
         std::ofstream out(p, std::ios::binary);
         // 37 is odd, so the first 256 steps go through every byte value once, starting with 0.
         for (int i = 0; i < 300; ++i) out.put(static_cast<char>(i * 37 % 256));
     },
     "not text"},
    {"unreadable_lines", [](const std::string& p) { std::ofstream(p) << "volume: 40\nmute: yes\n"; },
     "line 1 is not key=value"},
    {"link_to_nowhere", [](const std::string& p) { fs::create_symlink("/nonexistent/settings", p); }, "No such file"},
};

// Takes the parameter through WithParamInterface, because SettingsFileTest already derives from
// Test and TestWithParam would bring in a second Test base.
class SettingsDamagedTest : public SettingsFileTest, public ::testing::WithParamInterface<DamagedCase> {};

// A damaged file is ignored whole, in one line that names it, and the
// next save replaces it with a good one (except a folder, which stays).
TEST_P(SettingsDamagedTest, IsIgnoredWithOneLine) {
    const DamagedCase& c = GetParam();
    const std::string path = dir_ + "/settings.txt";
    c.make(path);
    engine::Settings settings = make();
    const std::string line = settings.load(path);
    EXPECT_NE(line.find("settings \"" + path + "\" ignored: "), std::string::npos) << line;
    EXPECT_NE(line.find(c.why), std::string::npos) << line;
    EXPECT_EQ(line.find('\n'), std::string::npos) << line;
    EXPECT_EQ(settings.number("volume"), std::nullopt);
    EXPECT_EQ(settings.flag("mute"), std::nullopt);
    settings.setNumber("volume", 30);
    std::string why;
    // A file cannot be renamed over a folder, so here the save must fail, name the path and leave
    // the folder as it was.
    if (std::string(c.name) == "folder") {
        EXPECT_FALSE(settings.save(path, why));
        EXPECT_NE(why.find(path), std::string::npos) << why;
        EXPECT_TRUE(fs::is_directory(path));
        return;
    }
    ASSERT_TRUE(settings.save(path, why)) << why;
    engine::Settings again = make();
    // Silence here shows that the path now holds a regular file. For the links, the save must have
    // replaced the link itself and not written through it.
    EXPECT_EQ(again.load(path), "");
    EXPECT_EQ(again.number("volume"), 30);
}

INSTANTIATE_TEST_SUITE_P(Settings, SettingsDamagedTest, ::testing::ValuesIn(kDamaged),
                         [](const auto& p) { return std::string(p.param.name); });

// A value out of its range is dropped alone, in one line naming the file
// and the value; the rest of the file is used.
TEST_F(SettingsFileTest, AValueOutOfRangeIsDroppedAlone) {
    const std::string path = dir_ + "/settings.txt";
    // Both numbers lie outside their ranges, with a good flag between them that must still be
    // read.
    std::ofstream(path) << "volume=250\nmute=true\nleft=-51\n";
    engine::Settings settings = make();
    const std::string line = settings.load(path);
    // Compared in full: both refused values share one line, in the order of the file.
    EXPECT_EQ(line, "settings \"" + path + "\": values not used: volume=250 (not 0 to 100), left=-51 (not -50 to 50)");
    EXPECT_EQ(settings.number("volume"), std::nullopt);
    EXPECT_EQ(settings.number("left"), std::nullopt);
    EXPECT_EQ(settings.flag("mute"), true);
}

TEST_F(SettingsFileTest, ASaveIntoAMissingFolderSaysWhy) {
    engine::Settings settings = make();
    settings.setFlag("mute", true);
    std::string why;
    // save() does not create missing folders; the reason it gives holds the system's own error
    // text.
    EXPECT_FALSE(settings.save(dir_ + "/no/such/folder/settings.txt", why));
    EXPECT_NE(why.find("No such file or directory"), std::string::npos) << why;
}

}  // namespace
