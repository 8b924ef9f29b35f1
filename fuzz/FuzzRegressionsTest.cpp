// Replays every saved fuzzer finding (fuzz/regressions/<target>/*) through the
// fuzzers' own entry functions, without libFuzzer, in every build: a finding
// that comes back crashes here (and under the sanitizers, fails loudly).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/Log.h"
#include "fuzz/FuzzEntries.h"

#ifndef MELKEY_FUZZ_REGRESSIONS
#error "MELKEY_FUZZ_REGRESSIONS must name the fuzz/regressions folder"
#endif

namespace {
namespace fs = std::filesystem;

using Entry = bool (*)(const std::uint8_t*, std::size_t);

const std::map<std::string, Entry>& entries() {
    static const std::map<std::string, Entry> table{
        {"layout", melkeyfuzz::fuzzLayout},
        {"picture", melkeyfuzz::fuzzPicture},
        {"sound", melkeyfuzz::fuzzSound},
        {"script", melkeyfuzz::fuzzScript},
    };
    return table;
}

std::vector<std::uint8_t> readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<fs::path> inputsOf(const fs::path& dir) {
    std::vector<fs::path> files;
    if (!fs::is_directory(dir)) return files;
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (entry.is_regular_file() && entry.path().filename().string().front() != '.') files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

class LogCapture {
public:
    LogCapture() {
        previous_ = engine::setLogSink([this](const engine::LogLine& line) { lines_.push_back(line.text); });
    }
    ~LogCapture() { engine::setLogSink(previous_); }
    int count(const std::string& fragment) const {
        return static_cast<int>(std::count_if(lines_.begin(), lines_.end(), [&](const std::string& line) {
            return line.find(fragment) != std::string::npos;
        }));
    }

private:
    engine::LogSink previous_;
    std::vector<std::string> lines_;
};

// Replays every kept input of a target. The inputs must be there, and each
// must be read whole and reach its reader: a folder gone, emptied or holding
// an input its target skips would otherwise pass without testing anything.
void replay(const std::string& target) {
    Entry entry = entries().at(target);
    const fs::path dir = fs::path(MELKEY_FUZZ_REGRESSIONS) / target;
    ASSERT_TRUE(fs::is_directory(dir)) << "the kept inputs are missing: " << dir;
    const std::vector<fs::path> files = inputsOf(dir);
    ASSERT_FALSE(files.empty()) << "no kept inputs in " << dir;
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.string());
        std::vector<std::uint8_t> bytes = readBytes(file);
        ASSERT_EQ(bytes.size(), fs::file_size(file)) << "not read whole";
        LogCapture quiet;
        EXPECT_TRUE(entry(bytes.data(), bytes.size())) << "skipped by its target (over its size limit)";
    }
}

// The log lines of one saved input replayed through its target.
std::unique_ptr<LogCapture> replayOne(const std::string& target, const std::string& name) {
    fs::path file = fs::path(MELKEY_FUZZ_REGRESSIONS) / target / name;
    EXPECT_TRUE(fs::is_regular_file(file)) << file;
    std::vector<std::uint8_t> bytes = readBytes(file);
    auto log = std::make_unique<LogCapture>();
    entries().at(target)(bytes.data(), bytes.size());
    return log;
}

TEST(FuzzRegressions, EveryFolderIsATarget) {
    for (const auto& entry : fs::directory_iterator(MELKEY_FUZZ_REGRESSIONS)) {
        if (!entry.is_directory()) continue;
        EXPECT_TRUE(entries().count(entry.path().filename().string())) << "no fuzz target for " << entry.path();
    }
}

TEST(FuzzRegressions, Layout) { replay("layout"); }
TEST(FuzzRegressions, Picture) { replay("picture"); }
TEST(FuzzRegressions, Sound) { replay("sound"); }
TEST(FuzzRegressions, Script) { replay("script"); }

// A header may claim any size; the decoder would allocate it before reading
// a pixel. Refused up front, with the file's name.
TEST(FuzzRegressions, AbsurdPictureSizesAreRefusedByName) {
    for (const char* name : {"huge-png-100000x100000.png", "huge-jpeg-60000x60000.jpg", "png-8193-wide.png"}) {
        auto log = replayOne("picture", name);
        EXPECT_EQ(log->count(std::string("picture too large, refused: \"") + melkeyfuzz::kPictureFile + "\""), 1)
            << name;
    }
}

// Bytes that only look like a picture to a format guesser never reach one.
TEST(FuzzRegressions, OnlyPngAndJpegAreDecoded) {
    for (const char* name : {"svg-guessed-from-bytes-leaks", "jpeg-holding-svg.jpg"}) {
        auto log = replayOne("picture", name);
        EXPECT_EQ(log->count(std::string("not a picture: \"") + melkeyfuzz::kPictureFile + "\""), 1) << name;
    }
}

// SDL_image ignores a short read, and libpng then loops on stale bytes: a PNG
// whose chunks run past its end never reaches the decoder.
TEST(FuzzRegressions, CutOffPngIsRefusedWithoutHanging) {
    auto log = replayOne("picture", "png-chunk-past-end-hangs.png");
    EXPECT_EQ(log->count(std::string("picture cut off (no end chunk), refused: \"") + melkeyfuzz::kPictureFile + "\""),
              1);
}

// Casting such a zOrder to int is undefined; the file is refused instead.
TEST(FuzzRegressions, ZOrderBeyondIntIsRefused) {
    for (const char* name : {"zorder-beyond-int.ExportJson", "zorder-2-pow-31.ExportJson"}) {
        auto log = replayOne("layout", name);
        EXPECT_EQ(log->count("\"fuzz.ExportJson\": \"zOrder\" is out of range"), 1) << name;
    }
}

}  // namespace
