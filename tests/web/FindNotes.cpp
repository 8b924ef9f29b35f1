// Where a tune's notes start in a recording: each note's file, decoded as
// the desktop decodes it, is matched against the recording to the sample
// (bench::findAndRemove, as the desktop's demonstration test does) and taken
// out of it before the next one is looked for.
//
// usage: melkey_find_notes RECORDING ASSET_DIR FROM TO FILE@SECONDS...
// RECORDING is 16-bit stereo at 48 kHz, raw. The first note is looked for
// from frame FROM to frame TO; each next one around where its time (SECONDS,
// on any clock the notes share) puts it after the one before, up to 0.1 s
// late. FILE may name several files, split by '|': the one that fits best
// is taken. One line a note: its frame, how well it fitted (near 0: the
// note is there), the frames since the note before that the recording held
// only zeros while notes sounded (where the sound server ran dry), and the
// file.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "engine/backend/common/SoundDecoder.h"
#include "engine/base/Log.h"
#include "tests/support/PulseRecording.h"

namespace {

constexpr int kRate = engine::kMixRate;
// The part of each note matched: its first 50 ms.
constexpr std::int64_t kWindow = kRate / 20;
constexpr std::int64_t kEarly = kRate / 100;
constexpr std::int64_t kLate = kRate / 10;
// A run of this many exact zeros while notes sound is the server running dry.
constexpr std::int64_t kGapRun = 16;

std::vector<std::uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 6) {
        std::fprintf(stderr, "usage: %s RECORDING ASSET_DIR FROM TO FILE@SECONDS...\n", argv[0]);
        return 2;
    }
    engine::setLogThreshold(engine::LogPriority::Warn);
    const std::vector<std::uint8_t> raw = readFile(argv[1]);
    std::vector<std::int32_t> right(raw.size() / 4);
    for (std::size_t f = 0; f < right.size(); ++f) {
        right[f] = static_cast<std::int16_t>(raw[f * 4 + 2] | (raw[f * 4 + 3] << 8));
    }
    const std::vector<std::int32_t> recorded = right;
    const std::string assets = argv[2];
    std::int64_t from = std::atoll(argv[3]), to = std::atoll(argv[4]);
    std::map<std::string, std::vector<std::int16_t>> decoded;
    std::int64_t before = -1;
    double beforeDue = 0;
    for (int a = 5; a < argc; ++a) {
        const std::string note = argv[a];
        const std::size_t at = note.rfind('@');
        if (at == std::string::npos) {
            std::fprintf(stderr, "not FILE@SECONDS: %s\n", note.c_str());
            return 2;
        }
        const double due = std::atof(note.c_str() + at + 1);
        std::vector<std::string> files;
        for (std::size_t begin = 0; begin <= at;) {
            const std::size_t end = std::min(note.find('|', begin), at);
            files.push_back(note.substr(begin, end - begin));
            begin = end + 1;
        }
        if (before >= 0) {
            from = before + std::llround((due - beforeDue) * kRate) - kEarly;
            to = from + kEarly + kLate;
        }
        std::string file;
        double misfit = std::numeric_limits<double>::infinity();
        std::int64_t heard = -1;
        std::vector<std::int32_t> left;
        for (const std::string& name : files) {
            if (!decoded.count(name)) {
                std::string why;
                auto pcm = engine::decodeSound(readFile(assets + "/" + name), &why);
                if (!pcm) {
                    std::fprintf(stderr, "%s: %s\n", name.c_str(), why.c_str());
                    return 2;
                }
                decoded[name] = std::move(pcm->samples);
            }
            // Each choice looked for in the signal as it was; the best one's taken out.
            std::vector<std::int32_t> trial = files.size() > 1 ? right : std::vector<std::int32_t>();
            std::vector<std::int32_t>& signal = files.size() > 1 ? trial : right;
            double fit = 1;
            const std::int64_t found = bench::findAndRemove(signal, decoded[name], from, to, kWindow, &fit);
            if (found >= 0 && fit < misfit) {
                misfit = fit;
                heard = found;
                file = name;
                if (files.size() > 1) left = std::move(trial);
            }
        }
        if (heard < 0) {
            std::fprintf(stderr, "%s: nothing to search from frame %lld\n", note.c_str(), static_cast<long long>(from));
            return 1;
        }
        if (files.size() > 1) right = std::move(left);
        std::int64_t gaps = 0, run = 0;
        for (std::int64_t f = std::max<std::int64_t>(before, 0); before >= 0 && f < heard; ++f) {
            run = recorded[static_cast<std::size_t>(f)] == 0 ? run + 1 : 0;
            if (run == kGapRun) gaps += kGapRun;
            if (run > kGapRun) ++gaps;
        }
        std::printf("%lld %.4f %lld %s\n", static_cast<long long>(heard), misfit, static_cast<long long>(gaps),
                    file.c_str());
        before = heard;
        beforeDue = due;
    }
    return 0;
}
