// The desktop program as a player or a script starts it: its flags, the
// answer to bad ones, where it finds its files, and the tour without a
// display.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/desktop/DesktopTestSupport.h"

#ifndef MELKEY_PROGRAM
#error "MELKEY_PROGRAM must name the built game"
#endif

namespace {

namespace fs = std::filesystem;

// The trailing space is part of the match. Help must begin with this text, while for bad arguments
// it has to follow a newline, below the reason.
const std::string kUsageStart = "usage: melkey ";

// What one run of the program left behind. The status stays -1 when the program could not be
// started or did not exit normally, so a check for 0, 1 or 2 fails in those cases.
struct Outcome {
    int status = -1;
    std::string output;  // standard output and error together
    // Counts newline characters, so text after the last newline is not a line. A count of exactly
    // 1 therefore also means that the message was ended properly.
    int lines() const {
        int n = 0;
        for (char c : output) n += c == '\n';
        return n;
    }
};

// Wraps a word in single quotes for the shell, where nothing but a single quote is special. Each
// quote inside closes the string, adds an escaped quote and opens it again: it's becomes
// 'it'\''s'. Paths, spaces and empty arguments so arrive as one word each.
std::string quoted(const std::string& word) {
    std::string out = "'";
    for (char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Runs the program without a display, with `env` (NAME=value words) set.
Outcome run(const std::string& program, const std::vector<std::string>& args,
            const std::vector<std::string>& env = {}) {
    // The env command drops both display variables first and then applies the NAME=value words, so
    // a test can still put a DISPLAY of its own back. The rest of the environment is inherited,
    // which is why tests that depend on HOME or the cache folder set them.
    std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY";
    for (const std::string& e : env) command += " " + quoted(e);
    command += " " + quoted(program);
    for (const std::string& a : args) command += " " + quoted(a);
    // Merges the error stream into the pipe, since popen reads standard output alone and the log
    // goes to standard error.
    command += " 2>&1";
    Outcome result;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return result;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, n);
    // pclose waits for the command to end and returns a wait status, not an exit code. The code
    // can be taken out of it only after a normal exit. The pipe has been read to its end by then,
    // so the output is complete.
    const int status = ::pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// The mean of every channel of a screenshot: a black picture is near 0.
double meanBrightness(const std::string& png) {
    auto picture = desktoptest::loadPng(png);
    // A picture that is missing or cannot be read counts as black, so a test asking for more than
    // 40 also proves that the screenshot was written.
    if (!picture || picture->rgba.empty()) return 0;
    double sum = 0;
    // Steps over four bytes a pixel and leaves alpha out, because an opaque black picture would
    // otherwise look bright. One pixel of 30, 60, 90 with alpha 255 gives 180 / 3 = 60.
    for (std::size_t i = 0; i < picture->rgba.size(); i += 4) {
        sum += picture->rgba[i] + picture->rgba[i + 1] + picture->rgba[i + 2];
    }
    return sum / (3.0 * static_cast<double>(picture->rgba.size() / 4));
}

class ProgramTest : public ::testing::Test {
protected:
    ProgramTest() : dir_(desktoptest::tempDir("program")) {}
    ~ProgramTest() override {
        // The error code overload keeps a failed removal from throwing out of the destructor,
        // which would end the whole test run.
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
    std::string dir_;
};

TEST_F(ProgramTest, HelpNamesEveryFlagTheNoteKeysAndTheLogs) {
    const Outcome help = run(MELKEY_PROGRAM, {"--help"});
    EXPECT_EQ(help.status, 0);
    // rfind with position 0 can match only at the very start, so this is a test for a prefix. The
    // same form is used for the other outputs below.
    EXPECT_EQ(help.output.rfind(kUsageStart, 0), 0u) << help.output;
    for (const char* word : {"--fullscreen",  "--headless",      "--script FILE", "--out DIR", "--assets DIR",
                             "--no-host",     "--help",          "--version",     "-h",        "-v",
                             "--verbose",     "--volume N",      "--mute",        "+ and -",   "M mutes",
                             "settings.txt",  "A S D F G H J K", "W E T Y U",     "Escape",    "F11",
                             "standard error"}) {
        EXPECT_NE(help.output.find(word), std::string::npos) << word;
    }
    const Outcome version = run(MELKEY_PROGRAM, {"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.output.rfind("melkey ", 0), 0u) << version.output;
    EXPECT_EQ(version.lines(), 1);
}

// The short forms, a value after "=", and "--" ending the flags.
TEST_F(ProgramTest, ShortFormsAndValuesAfterEquals) {
    struct Case {
        std::vector<std::string> args;
        const char* outputStart;
    };
    // The last two rows show that the version is printed even with another flag before it, and
    // that a closing "--" with nothing after it is accepted.
    const Case cases[] = {
        {{"-h"}, "usage: melkey "},
        {{"-v"}, "melkey "},
        {{"--headless", "-v"}, "melkey "},
        {{"--version", "--"}, "melkey "},
    };
    for (const Case& c : cases) {
        const Outcome r = run(MELKEY_PROGRAM, c.args);
        EXPECT_EQ(r.status, 0) << c.args[0] << ": " << r.output;
        EXPECT_EQ(r.output.rfind(c.outputStart, 0), 0u) << c.args[0] << ": " << r.output;
    }
    const std::string script = dir_ + "/menu.script";
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before the program is started to read it.
    std::ofstream(script) << "wait 0.2\nscreenshot menu\n";
    const Outcome r = run(MELKEY_PROGRAM, {"--headless", "--script=" + script, "--out=" + dir_ + "/out", "--"});
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_GT(meanBrightness(dir_ + "/out/menu.png"), 40) << r.output;
}

// --volume and --mute reach the game from the command line (the recording
// itself is checked in DesktopRunTest); a script's run writes no settings.
TEST_F(ProgramTest, VolumeAndMuteFlagsAreUsed) {
    struct Case {
        std::vector<std::string> flags;
        const char* line;
    };
    // Muting leaves the volume number alone: --mute by itself still reports 100. In the last row
    // the volume comes after the mute and both hold, so neither flag undoes the other.
    const Case cases[] = {
        {{"--volume", "50"}, "I/audio: volume 50 (the command line)"},
        {{"--volume=0"}, "I/audio: volume 0 (the command line)"},
        {{"--mute"}, "I/audio: volume 100, muted (the command line)"},
        {{"--mute", "--volume", "30"}, "I/audio: volume 30, muted (the command line)"},
    };
    const std::string script = dir_ + "/menu.script";
    std::ofstream(script) << "wait 0.2\n";
    for (const Case& c : cases) {
        std::vector<std::string> args = {"--headless", "--script", script, "--out", dir_ + "/out"};
        args.insert(args.end(), c.flags.begin(), c.flags.end());
        // Home and data folder both point into the test's folder, so the player's own settings
        // stay out of the run and a settings file written to the data folder would show up in the
        // check after the loop.
        const Outcome r = run(MELKEY_PROGRAM, args, {"HOME=" + dir_, "XDG_DATA_HOME=" + dir_ + "/data"});
        EXPECT_EQ(r.status, 0) << c.line << ": " << r.output;
        EXPECT_NE(r.output.find(c.line), std::string::npos) << r.output;
    }
    EXPECT_FALSE(fs::exists(dir_ + "/data"));
}

// Every line of a launch's log says its priority and whose it is; the
// debugging lines come only when asked for.
TEST_F(ProgramTest, PlainLaunchLogsFromInfoAndVerboseAsksForDebug) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::vector<std::string> env;
        bool debugLines;
    };
    // The last row sets the variable to 0 and expects no debug lines: its value counts, not merely
    // that it is set.
    const Case cases[] = {
        {"plain", {}, {}, false},
        {"flag", {"--verbose"}, {}, true},
        {"environment", {}, {"MELKEY_VERBOSE=1"}, true},
        {"environment_off", {}, {"MELKEY_VERBOSE=0"}, false},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"--headless", "--out", dir_ + "/tour"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        std::vector<std::string> env = c.env;
        env.push_back("HOME=" + dir_);
        const Outcome r = run(MELKEY_PROGRAM, args, env);
        EXPECT_EQ(r.status, 0) << c.name << ": " << r.output;
        // Compares two truth values, so the line must be there when debugging is on and must be
        // absent when it is off.
        EXPECT_EQ(r.output.find("D/main: melkey_app_init") != std::string::npos, c.debugLines)
            << c.name << ": " << r.output;
        // Looks for a debug line from any tag. The newline in front ties the match to the start of
        // a line, so "D/" inside a path or message does not count.
        EXPECT_EQ(r.output.find("\nD/") != std::string::npos, c.debugLines) << c.name << ": " << r.output;
    }
}

// A script with two faults: each line the log prints starts with its
// priority and tag, the file's name and both faults included.
TEST_F(ProgramTest, EveryLogLineSaysWhoseItIs) {
    const std::string script = dir_ + "/bad.script";
    std::ofstream(script) << "fly away\nwait soon\n";
    const Outcome r = run(MELKEY_PROGRAM, {"--headless", "--script", script, "--out", dir_ + "/out"});
    EXPECT_NE(r.status, 0) << r.output;
    // Two faults and the line with the file's name make at least three lines. Without this
    // minimum, the loop below would pass on empty output.
    EXPECT_GE(r.lines(), 3) << r.output;
    std::size_t start = 0;
    while (start < r.output.size()) {
        // If the last line has no newline, find returns npos and substr simply takes the rest. The
        // step of size plus one then moves past the end and stops the loop.
        const std::string line = r.output.substr(start, r.output.find('\n', start) - start);
        EXPECT_TRUE(line.rfind("E/script: ", 0) == 0 || line.rfind("I/", 0) == 0 || line.rfind("W/", 0) == 0)
            << line << "\nin:\n"
            << r.output;
        start += line.size() + 1;
    }
}

// A flag the program does not know, or a flag's value that cannot be right,
// gets the reason and the usage line, and exit status 2; nothing is played.
struct BadArgsCase {
    // Becomes the end of the test's name, so it must be unique in the table and made of letters,
    // digits and underscores, as GoogleTest requires.
    const char* name;
    std::vector<std::string> args;
};

// GoogleTest finds this by argument lookup and prints the case's name in place of the raw bytes of
// the struct.
void PrintTo(const BadArgsCase& c, std::ostream* os) { *os << c.name; }

// The fixture already brings in testing::Test through ProgramTest, so only the parameter interface
// is added. TestWithParam would bring in a second Test base.
class BadArgsTest : public ProgramTest, public ::testing::WithParamInterface<BadArgsCase> {};

TEST_P(BadArgsTest, GetTheUsageLineAndExitTwo) {
    std::ofstream(dir_ + "/a-file") << "not a folder\n";
    std::vector<std::string> args;
    // The temporary folder is not known when the table is built, so the word "@file" stands for a
    // plain file in it. Only a whole argument is replaced, not one such as "--out=@file".
    for (const std::string& a : GetParam().args) args.push_back(a == "@file" ? dir_ + "/a-file" : a);
    // Goes in front, because after a case's "--" it would no longer be read as a flag, and after a
    // trailing "--out" it would be taken for the missing value's place.
    args.insert(args.begin(), {"--headless"});
    const Outcome r = run(MELKEY_PROGRAM, args, {"HOME=" + dir_, "XDG_CACHE_HOME=" + dir_ + "/cache"});
    EXPECT_EQ(r.status, 2) << r.output;
    // The newline before the usage text demands a line above it, the reason. With the count of two
    // below, the output is exactly reason and usage.
    EXPECT_NE(r.output.find("\n" + kUsageStart), std::string::npos) << r.output;
    EXPECT_EQ(r.lines(), 2) << r.output;
    // Most cases name no usable output folder, so a tour started by mistake would leave its files
    // in this cache.
    EXPECT_FALSE(fs::exists(dir_ + "/cache"));
}

// The volume rows sit just outside the range, 101 and -1, or are not whole numbers. To add a case,
// give the arguments without --headless, which the test puts in itself.
const BadArgsCase kBadArgs[] = {
    {"unknown_flag", {"--bogus"}},
    {"stray_word", {"play"}},
    {"empty_out", {"--out", ""}},
    {"empty_script", {"--script", ""}},
    {"empty_assets", {"--assets", ""}},
    {"out_without_value", {"--out"}},
    {"flag_as_out", {"--out", "--headless"}},
    {"missing_script", {"--script", "/nonexistent/tour.script"}},
    {"folder_as_script", {"--script", "/"}},
    {"file_as_out", {"--out", "@file"}},
    {"empty_out_after_equals", {"--out="}},
    {"flag_as_out_after_equals", {"--out=--headless"}},
    {"value_for_a_plain_flag", {"--headless=yes"}},
    {"unknown_short_flag", {"-x"}},
    {"flag_after_double_dash", {"--", "--fullscreen"}},
    {"volume_without_value", {"--volume"}},
    {"volume_above_100", {"--volume", "101"}},
    {"volume_below_0", {"--volume=-1"}},
    {"volume_a_word", {"--volume", "loud"}},
    {"volume_in_percent", {"--volume=50%"}},
    {"volume_a_fraction", {"--volume", "50.5"}},
    {"volume_empty", {"--volume="}},
    {"mute_with_a_value", {"--mute=yes"}},
};

INSTANTIATE_TEST_SUITE_P(Program, BadArgsTest, ::testing::ValuesIn(kBadArgs),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(ProgramTest, TourWithoutADisplayGoesToTheCacheAndSaysSoInOneLine) {
    const std::string cache = dir_ + "/cache";
    const Outcome r = run(MELKEY_PROGRAM, {}, {"HOME=" + dir_, "XDG_CACHE_HOME=" + cache});
    EXPECT_EQ(r.status, 0) << r.output;
    const std::string folder = cache + "/melkey/tour";
    const std::string stdoutLine = r.output.substr(0, r.output.find('\n'));
    EXPECT_NE(stdoutLine.find("No display found"), std::string::npos) << r.output;
    EXPECT_NE(stdoutLine.find(folder), std::string::npos) << r.output;
    // A run with a script ends with a line that starts with this word. The tour has already named
    // its folder in the first line, so it must not say so again.
    EXPECT_EQ(r.output.find("Screenshots"), std::string::npos) << r.output;
    EXPECT_GT(meanBrightness(folder + "/01-main-menu.png"), 40) << r.output;
    EXPECT_TRUE(fs::exists(folder + "/sound.wav"));
}

// The game's own flags go with the desktop start's: all of them at once.
TEST_F(ProgramTest, EveryFlagTogetherPlays) {
    const std::string script = dir_ + "/menu.script";
    std::ofstream(script) << "wait 0.2\nscreenshot menu\n";
    // The assets folder is taken from beside the built program, so the explicit flag names the
    // same files that a plain start finds.
    const fs::path assets = fs::path(MELKEY_PROGRAM).parent_path() / "assets";
    const Outcome r = run(MELKEY_PROGRAM, {"--fullscreen", "--no-host", "--headless", "--script", script, "--out",
                                           dir_ + "/out", "--assets", assets.string()});
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_GT(meanBrightness(dir_ + "/out/menu.png"), 40) << r.output;
}

// A display that is named but cannot be opened ends like no display.
TEST_F(ProgramTest, DisplayThatCannotBeOpenedAlsoPlaysTheTour) {
    // This DISPLAY is applied after run() has removed the inherited one, so the program sees a
    // display name that leads nowhere, and no Wayland display to turn to.
    const Outcome r = run(MELKEY_PROGRAM, {}, {"HOME=" + dir_, "XDG_CACHE_HOME=" + dir_ + "/cache", "DISPLAY=:64999"});
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("No display found: playing a short scripted tour headless instead; screenshots and "
                            "sound go to " +
                            dir_ + "/cache/melkey/tour\n"),
              std::string::npos)
        << r.output;
    EXPECT_TRUE(fs::exists(dir_ + "/cache/melkey/tour/01-main-menu.png"));
}

TEST_F(ProgramTest, TourWithoutACacheHomeUsesDotCache) {
    // An empty XDG_CACHE_HOME counts as not set, so the folder is built from HOME and .cache.
    const Outcome r = run(MELKEY_PROGRAM, {}, {"HOME=" + dir_, "XDG_CACHE_HOME="});
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find(dir_ + "/.cache/melkey/tour"), std::string::npos) << r.output;
    EXPECT_TRUE(fs::exists(dir_ + "/.cache/melkey/tour/01-main-menu.png"));
}

TEST_F(ProgramTest, TourFallsBackToATemporaryFolder) {
    // A home that is a file: no cache folder can be made under it.
    std::ofstream(dir_ + "/home") << "not a folder\n";
    // Made beforehand because TMPDIR has to name an existing folder. The tour then makes its own
    // folder inside it.
    fs::create_directories(dir_ + "/tmp");
    const Outcome r = run(MELKEY_PROGRAM, {}, {"HOME=" + dir_ + "/home", "XDG_CACHE_HOME=", "TMPDIR=" + dir_ + "/tmp"});
    EXPECT_EQ(r.status, 0) << r.output;
    const std::string stdoutLine = r.output.substr(0, r.output.find('\n'));
    // Only the beginning of the folder's name is fixed, so the loop below searches the temporary
    // folder for the screenshot rather than opening a known path.
    EXPECT_NE(stdoutLine.find(dir_ + "/tmp/melkey-tour-"), std::string::npos) << r.output;
    int made = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir_ + "/tmp")) {
        made += fs::exists(entry.path() / "01-main-menu.png");
    }
    EXPECT_EQ(made, 1);
}

// The game's files are found beside the program wherever its folder goes.
TEST_F(ProgramTest, MovedProgramFindsTheFilesBesideIt) {
    const fs::path program(MELKEY_PROGRAM);
    const std::string moved = dir_ + "/moved";
    fs::create_directories(moved);
    fs::copy_file(program, moved + "/melkey");
    // The folder is copied with everything below it. No --assets flag is passed afterwards, so the
    // copy beside the moved program is what this run is meant to use.
    fs::copy(program.parent_path() / "assets", moved + "/assets", fs::copy_options::recursive);
    const Outcome r = run(moved + "/melkey", {"--headless", "--out", dir_ + "/tour"});
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_GT(meanBrightness(dir_ + "/tour/01-main-menu.png"), 40) << r.output;
}

// Without its files, or given a folder that holds none of them, the program
// says so in one line and stops: no black window, no black screenshots.
TEST_F(ProgramTest, MissingFilesAreOneLineAndAFailure) {
    const std::string alone = dir_ + "/alone";
    fs::create_directories(alone);
    fs::copy_file(MELKEY_PROGRAM, alone + "/melkey");
    const std::string out = dir_ + "/out";
    // Three ways to lack the files: nothing beside the program, a given folder that exists without
    // them, and a given folder that does not exist. All end with status 1, apart from the 2 for
    // bad arguments, and the message names the flag that helps.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--headless", "--out", out},
             {"--headless", "--out", out, "--assets", dir_},
             {"--headless", "--out", out, "--assets", dir_ + "/nonexistent"},
         }) {
        const Outcome r = run(alone + "/melkey", args);
        EXPECT_EQ(r.status, 1) << r.output;
        EXPECT_EQ(r.lines(), 1) << r.output;
        EXPECT_NE(r.output.find("--assets DIR"), std::string::npos) << r.output;
    }
    // Checked after all three runs, which share this folder: the program must stop before it
    // creates any output.
    EXPECT_FALSE(fs::exists(out));
}

// A script that fails says why, and not where screenshots would be.
TEST_F(ProgramTest, FailedScriptDoesNotPointAtScreenshots) {
    const std::string script = dir_ + "/bad.script";
    // The fault is on the second line, after a valid one, so a good beginning does not make the
    // script count as played.
    std::ofstream(script) << "wait 0.2\nfly away\n";
    const Outcome bad = run(MELKEY_PROGRAM, {"--headless", "--script", script, "--out", dir_ + "/out"});
    EXPECT_NE(bad.status, 0) << bad.output;
    EXPECT_EQ(bad.output.find("Screenshots"), std::string::npos) << bad.output;

    // Opening the file again empties it first, so the faulty script is gone. The good run proves
    // that the line missing above is really printed on success.
    std::ofstream(script) << "wait 0.2\nscreenshot menu\n";
    const Outcome good = run(MELKEY_PROGRAM, {"--headless", "--script", script, "--out", dir_ + "/out"});
    EXPECT_EQ(good.status, 0) << good.output;
    EXPECT_NE(good.output.find("Screenshots (*.png) and the sound of the run (sound.wav) are in " + dir_ + "/out"),
              std::string::npos)
        << good.output;
}

}  // namespace
