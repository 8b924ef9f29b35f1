#include "engine/run/SoundMixdown.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <memory>
#include <optional>

#include "engine/backend/common/SoundChecks.h"
#include "engine/base/Log.h"

namespace engine {
namespace {

struct Voice {
    const Pcm* pcm = nullptr;
    std::int64_t start = 0;                                        // frame in the track
    std::int64_t stop = std::numeric_limits<std::int64_t>::max();  // cut by a pause
    bool loop = false;
    float left = 1, right = 1;
};

std::int64_t toFrame(double seconds) { return static_cast<std::int64_t>(std::llround(seconds * kMixRate)); }

}  // namespace

Mixdown mixSoundLog(const std::vector<SoundRecord>& log, const AssetStore& assets, double startTime,
                    double minEndTime) {
    Mixdown result;
    std::map<std::string, std::optional<Pcm>> decoded;
    std::vector<Voice> voices;
    std::int64_t end = std::max<std::int64_t>(0, toFrame(minEndTime - startTime));
    for (const SoundRecord& record : log) {
        std::int64_t at = std::max<std::int64_t>(0, toFrame(record.time - startTime));
        if (record.kind == SoundRecord::Kind::PauseAll) {
            for (Voice& v : voices) v.stop = std::min(v.stop, std::max(at, v.start));
            end = std::max(end, at);
            continue;
        }
        auto it = decoded.find(record.file);
        if (it == decoded.end()) {
            std::optional<Pcm> pcm;
            std::string why;
            if (auto bytes = assets.read(record.file)) pcm = decodeSound(*bytes, &why);
            if (!pcm && !why.empty()) logError("mixdown", "\"" + record.file + "\": " + why);
            it = decoded.emplace(record.file, std::move(pcm)).first;
        }
        if (!it->second) {
            ++result.missing;
            continue;
        }
        Voice v;
        v.pcm = &*it->second;
        v.start = at;
        v.loop = record.loop;
        PanVolumes pan = panVolumes(record.pan);
        float gain = std::isnan(record.gain) ? 1.0f : std::clamp(record.gain, 0.0f, 1.0f);
        v.left = gain * pan.left / 255.0f;
        v.right = gain * pan.right / 255.0f;
        voices.push_back(v);
        ++result.sounds;
        end = std::max(end, at);
    }
    // A sound that is not cut rings to its end; a loop needs an end given.
    for (const Voice& v : voices) {
        end = std::max(end, std::min(v.stop, v.start + static_cast<std::int64_t>(v.pcm->frames())));
    }
    std::vector<float> mix(static_cast<std::size_t>(end) * 2, 0.0f);
    for (const Voice& v : voices) {
        std::int64_t length = static_cast<std::int64_t>(v.pcm->frames());
        std::int64_t stop = std::min(v.stop, v.loop ? end : v.start + length);
        stop = std::min(stop, end);
        const std::int16_t* s = v.pcm->samples.data();
        for (std::int64_t f = v.start; f < stop; ++f) {
            std::int64_t i = (f - v.start) % length;
            mix[static_cast<std::size_t>(f) * 2] += v.left * s[i * 2];
            mix[static_cast<std::size_t>(f) * 2 + 1] += v.right * s[i * 2 + 1];
        }
    }
    result.pcm.samples.resize(mix.size());
    for (std::size_t i = 0; i < mix.size(); ++i) {
        float x = std::round(mix[i]);
        if (x > 32767.0f || x < -32768.0f) result.clipped = true;
        result.pcm.samples[i] = static_cast<std::int16_t>(std::clamp(x, -32768.0f, 32767.0f));
    }
    return result;
}

bool writeWav(const std::string& path, const Pcm& pcm) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "wb"), std::fclose);
    if (!file) {
        logError("mixdown", "cannot write \"" + path + "\"");
        return false;
    }
    auto u32 = [&](std::uint32_t v) {
        std::uint8_t b[4] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                             static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
        std::fwrite(b, 1, 4, file.get());
    };
    auto u16 = [&](std::uint16_t v) {
        std::uint8_t b[2] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)};
        std::fwrite(b, 1, 2, file.get());
    };
    auto dataBytes = static_cast<std::uint32_t>(pcm.samples.size() * 2);
    std::fwrite("RIFF", 1, 4, file.get());
    u32(36 + dataBytes);
    std::fwrite("WAVEfmt ", 1, 8, file.get());
    u32(16);
    u16(1);  // PCM
    u16(2);
    u32(kMixRate);
    u32(kMixRate * 4);
    u16(4);
    u16(16);
    std::fwrite("data", 1, 4, file.get());
    u32(dataBytes);
    std::vector<std::uint8_t> data;
    data.reserve(dataBytes);
    for (std::int16_t s : pcm.samples) {
        auto v = static_cast<std::uint16_t>(s);
        data.push_back(static_cast<std::uint8_t>(v));
        data.push_back(static_cast<std::uint8_t>(v >> 8));
    }
    std::fwrite(data.data(), 1, data.size(), file.get());
    if (std::ferror(file.get())) {
        logError("mixdown", "cannot write \"" + path + "\"");
        return false;
    }
    return true;
}

bool writeSoundMixdown(const std::vector<SoundRecord>& log, const AssetStore& assets, const std::string& wavPath,
                       double startTime, double minEndTime) {
    Mixdown mixdown = mixSoundLog(log, assets, startTime, minEndTime);
    return writeWav(wavPath, mixdown.pcm);
}

}  // namespace engine
