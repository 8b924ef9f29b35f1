#include "engine/run/SoundMixdown.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "engine/backend/common/SoundChecks.h"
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

// Samples are handed to the file in pieces of this size.
constexpr std::size_t kPendingBytes = 64 * 1024;

// Writes all of `size` bytes; false with errno set when the file took fewer
// (`put` says how many it took).
bool writeAll(int fd, const std::uint8_t* at, std::size_t size, std::size_t& put) {
    put = 0;
    while (put < size) {
        ssize_t n = ::write(fd, at + put, size - put);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write that makes no progress is the disk or the limit.
            if (n == 0) errno = ENOSPC;
            return false;
        }
        put += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

WavWriter::WavWriter(std::string path, std::uint64_t maxDataBytes)
    : path_(std::move(path)), maxDataBytes_(std::min(maxDataBytes, kMaxDataBytes) / 4 * 4) {}

WavWriter::~WavWriter() {
    if (fd_ >= 0) close();
}

bool WavWriter::fail(int err) {
    if (!failed_) logError("mixdown", "cannot write \"" + path_ + "\": " + std::strerror(err));
    failed_ = true;
    return false;
}

bool WavWriter::open() {
    // Without waiting: a FIFO in the file's place with no one reading it
    // would block the open for ever.
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0644);
    if (fd_ < 0) return fail(errno);
    ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
    struct stat info {};
    regular_ = ::fstat(fd_, &info) == 0 && S_ISREG(info.st_mode);
    std::uint8_t header[44];
    wavHeader(header, 0);
    std::size_t put = 0;
    if (!writeAll(fd_, header, sizeof header, put)) {
        int err = errno;
        // Less than a header is no WAV at all.
        if (regular_) ::unlink(path_.c_str());
        ::close(fd_);
        fd_ = -1;
        return fail(err);
    }
    pending_.reserve(kPendingBytes);
    return true;
}

bool WavWriter::flush() {
    if (pending_.empty()) return true;
    std::size_t put = 0;
    bool ok = writeAll(fd_, pending_.data(), pending_.size(), put);
    int err = errno;
    onDisk_ += put;
    pending_.clear();
    if (ok) return true;
    // A frame cut in two is no sound: the file ends at the last whole one.
    if (regular_ && onDisk_ % 4 != 0) {
        onDisk_ -= onDisk_ % 4;
        if (::ftruncate(fd_, static_cast<off_t>(44 + onDisk_)) != 0) onDisk_ = headerBytes_;
    }
    updateHeader();
    return fail(err);
}

bool WavWriter::updateHeader() {
    if (!regular_) return true;
    std::uint8_t header[44];
    wavHeader(header, static_cast<std::uint32_t>(onDisk_));
    // Over the header's own bytes, which are already on the disk: this needs
    // no space even on a full one.
    if (::pwrite(fd_, header, sizeof header, 0) != static_cast<ssize_t>(sizeof header)) return false;
    headerBytes_ = onDisk_;
    return true;
}

bool WavWriter::write(const std::int16_t* samples, std::size_t frames) {
    if (failed_ || fd_ < 0) return false;
    if (full_ || frames == 0) return true;
    std::uint64_t bytes = static_cast<std::uint64_t>(frames) * 4;
    if (dataBytes_ + bytes > maxDataBytes_) {
        full_ = true;
        logWarn("mixdown", "\"" + path_ + "\" would pass the WAV format's 4 GB: the rest of the run goes unrecorded");
        bytes = maxDataBytes_ - dataBytes_;
        frames = static_cast<std::size_t>(bytes / 4);
        if (frames == 0) return true;
    }
    for (std::size_t i = 0; i < frames * 2; ++i) {
        // Little-endian samples, whatever the machine's order.
        auto v = static_cast<std::uint16_t>(samples[i]);
        pending_.push_back(static_cast<std::uint8_t>(v));
        pending_.push_back(static_cast<std::uint8_t>(v >> 8));
        if (pending_.size() >= kPendingBytes && !flush()) return false;
    }
    dataBytes_ += bytes;
    if (dataBytes_ - headerBytes_ >= kHeaderEveryBytes) {
        if (!flush()) return false;
        if (!updateHeader()) return fail(errno);
    }
    return true;
}

bool WavWriter::close() {
    if (fd_ < 0) return !failed_;
    if (!failed_ && flush() && !updateHeader()) fail(errno);
    // Some file systems report a failed write only at close.
    if (::close(fd_) != 0) fail(errno);
    fd_ = -1;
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
        if (auto bytes = assets_.read(file)) {
            // As the player plays it (which has said it was cut off).
            if (auto whole = wholePartOfCutSound(*bytes)) *bytes = std::move(*whole);
            pcm = decodeSound(*bytes, &why);
        }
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
