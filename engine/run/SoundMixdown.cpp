#include "engine/run/SoundMixdown.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/base/Log.h"

namespace engine {
namespace {

void put16(std::uint8_t* at, std::uint16_t v) {
    at[0] = static_cast<std::uint8_t>(v);
    at[1] = static_cast<std::uint8_t>(v >> 8);
}

void put32(std::uint8_t* at, std::uint32_t v) {
    put16(at, static_cast<std::uint16_t>(v));
    put16(at + 2, static_cast<std::uint16_t>(v >> 16));
}

// The 44-byte header of a 16-bit stereo 48 kHz PCM WAV with `dataBytes` of samples.
void wavHeader(std::uint8_t* h, std::uint32_t dataBytes) {
    std::memcpy(h, "RIFF", 4);
    put32(h + 4, 36 + dataBytes);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    put32(h + 16, 16);
    put16(h + 20, 1);  // PCM
    put16(h + 22, 2);
    put32(h + 24, kMixRate);
    put32(h + 28, kMixRate * 4);
    put16(h + 32, 4);
    put16(h + 34, 16);
    std::memcpy(h + 36, "data", 4);
    put32(h + 40, dataBytes);
}

}  // namespace

WavWriter::WavWriter(std::string path, std::uint64_t maxDataBytes)
    : path_(std::move(path)), maxDataBytes_(std::min(maxDataBytes, kMaxDataBytes) / 4 * 4) {}

WavWriter::~WavWriter() {
    if (file_) std::fclose(file_);
}

bool WavWriter::fail(const std::string& what) {
    if (!failed_) logError("mixdown", "cannot write \"" + path_ + "\": " + what);
    failed_ = true;
    return false;
}

bool WavWriter::open() {
    file_ = std::fopen(path_.c_str(), "wb");
    if (!file_) return fail(std::strerror(errno));
    std::uint8_t header[44];
    wavHeader(header, 0);
    if (std::fwrite(header, 1, sizeof header, file_) != sizeof header) return fail(std::strerror(errno));
    return true;
}

bool WavWriter::write(const std::int16_t* samples, std::size_t frames) {
    if (failed_ || !file_) return false;
    if (full_ || frames == 0) return true;
    std::uint64_t bytes = static_cast<std::uint64_t>(frames) * 4;
    if (dataBytes_ + bytes > maxDataBytes_) {
        full_ = true;
        logWarn("mixdown", "\"" + path_ + "\" would pass the WAV format's 4 GB: the rest of the run goes unrecorded");
        bytes = maxDataBytes_ - dataBytes_;
        frames = static_cast<std::size_t>(bytes / 4);
        if (frames == 0) return true;
    }
    // Little-endian samples, whatever the machine's order.
    std::uint8_t out[LogMixer::kBlockFrames * 4];
    for (std::size_t done = 0; done < frames;) {
        std::size_t n = std::min<std::size_t>(frames - done, LogMixer::kBlockFrames);
        for (std::size_t i = 0; i < n * 2; ++i) put16(out + i * 2, static_cast<std::uint16_t>(samples[done * 2 + i]));
        if (std::fwrite(out, 1, n * 4, file_) != n * 4) return fail(std::strerror(errno));
        done += n;
    }
    dataBytes_ += bytes;
    return true;
}

bool WavWriter::close() {
    if (!file_) return !failed_;
    std::FILE* file = file_;
    file_ = nullptr;
    if (!failed_) {
        std::uint8_t header[44];
        wavHeader(header, static_cast<std::uint32_t>(dataBytes_));
        if (std::fflush(file) != 0 || std::fseek(file, 0, SEEK_SET) != 0 ||
            std::fwrite(header, 1, sizeof header, file) != sizeof header) {
            fail(std::strerror(errno));
        }
    }
    // fclose writes what is still buffered: its failure is a failed write too.
    if (std::fclose(file) != 0) fail(std::strerror(errno));
    return !failed_;
}

LogMixer::LogMixer(const AssetStore& assets, double startTime, Sink sink)
    : assets_(assets),
      startTime_(startTime),
      sink_(std::move(sink)),
      mixer_(std::make_unique<Mixer>(kMixRate)),
      block_(static_cast<std::size_t>(kBlockFrames) * 2) {}

std::int64_t LogMixer::frameOf(double time) const {
    double frames = (time - startTime_) * kMixRate;
    // A time outside the track (or not a number) is clamped to it.
    if (!(frames > 0)) return 0;
    return frames > 9e18 ? std::int64_t{9000000000000000000} : static_cast<std::int64_t>(std::llround(frames));
}

const Pcm* LogMixer::decoded(const std::string& file) {
    auto it = decoded_.find(file);
    if (it == decoded_.end()) {
        std::optional<Pcm> pcm;
        std::string why;
        if (auto bytes = assets_.read(file)) pcm = decodeSound(*bytes, &why);
        if (!pcm && !why.empty()) logError("mixdown", "\"" + file + "\": " + why);
        it = decoded_.emplace(file, std::move(pcm)).first;
    }
    return it->second ? &*it->second : nullptr;
}

void LogMixer::mixTo(std::int64_t frame) {
    std::int64_t at = mixer_->clock();
    while (at < frame && !sinkFailed_) {
        int n = static_cast<int>(std::min<std::int64_t>(frame - at, kBlockFrames));
        mixer_->render(block_.data(), n);
        for (int i = 0; i < n * 2; ++i) fullScale_ += block_[i] == 32767 || block_[i] == -32768;
        if (!sink_(block_.data(), static_cast<std::size_t>(n))) sinkFailed_ = true;
        at += n;
    }
    // Commands given since the last block are taken even when nothing is mixed.
    if (at >= frame) mixer_->render(block_.data(), 0);
}

void LogMixer::take(const SoundRecord& record) {
    std::int64_t at = frameOf(record.time);
    mixTo(at);
    if (record.kind == SoundRecord::Kind::PauseAll) {
        mixer_->pauseAll();
        ringUntil_ = at;
        return;
    }
    const Pcm* pcm = decoded(record.file);
    if (!pcm) {
        ++missing_;
        return;
    }
    Mixer::Play p;
    p.sound = MixSound{pcm->samples.data(), static_cast<std::int64_t>(pcm->frames())};
    p.gains = sideGains(record.pan, record.gain);
    p.loop = record.loop;
    p.startFrame = at;
    p.tag = record.voice;
    mixer_->play(p);
    // The ring holds 1024 commands: take them now and then.
    mixer_->render(block_.data(), 0);
    ringUntil_ = std::max(ringUntil_, at + p.sound.frames);
    ++sounds_;
}

void LogMixer::add(const SoundRecord& record) {
    // Kept in time order; records of the same time keep the log's order.
    auto it = waiting_.end();
    while (it != waiting_.begin() && (it - 1)->time > record.time) --it;
    waiting_.insert(it, record);
}

void LogMixer::mixUntil(double time) {
    double until = time - kLagSeconds;
    while (!waiting_.empty() && waiting_.front().time <= until) {
        take(waiting_.front());
        waiting_.pop_front();
    }
    mixTo(frameOf(until));
}

void LogMixer::finish(double minEndTime) {
    while (!waiting_.empty()) {
        take(waiting_.front());
        waiting_.pop_front();
    }
    mixTo(std::max(ringUntil_, frameOf(minEndTime)));
}

Mixdown mixSoundLog(const std::vector<SoundRecord>& log, const AssetStore& assets, double startTime,
                    double minEndTime) {
    Mixdown result;
    LogMixer mixer(assets, startTime, [&](const std::int16_t* s, std::size_t frames) {
        result.pcm.samples.insert(result.pcm.samples.end(), s, s + frames * 2);
        return true;
    });
    for (const SoundRecord& r : log) mixer.add(r);
    mixer.finish(minEndTime);
    result.sounds = mixer.sounds();
    result.missing = mixer.missing();
    result.clipped = mixer.limitedSamples() > 0;
    result.fullScaleSamples = mixer.fullScaleSamples();
    return result;
}

bool writeWav(const std::string& path, const Pcm& pcm) {
    WavWriter wav(path);
    if (!wav.open()) return false;
    wav.write(pcm.samples.data(), pcm.frames());
    return wav.close();
}

bool writeSoundMixdown(const std::vector<SoundRecord>& log, const AssetStore& assets, const std::string& wavPath,
                       double startTime, double minEndTime) {
    RunRecording recording(assets, wavPath, startTime);
    if (!recording.open()) return false;
    recording.feed(log, 0, startTime);
    return recording.end(minEndTime);
}

RunRecording::RunRecording(const AssetStore& assets, const std::string& wavPath, double startTime)
    : wav_(wavPath),
      mixer_(assets, startTime, [this](const std::int16_t* s, std::size_t frames) { return wav_.write(s, frames); }) {}

std::size_t RunRecording::feed(const std::vector<SoundRecord>& log, std::size_t from, double now) {
    for (; from < log.size(); ++from) mixer_.add(log[from]);
    mixer_.mixUntil(now);
    return from;
}

bool RunRecording::end(double endTime) {
    mixer_.finish(endTime);
    return wav_.close() && !mixer_.sinkFailed();
}

}  // namespace engine
