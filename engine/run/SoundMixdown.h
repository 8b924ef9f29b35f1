// What a person would have heard: a sound log mixed into one track at the
// sounds' due times, 48 kHz stereo 16-bit, by the same mixer the window's
// audio callback runs (engine/mix): 32 voices with the oldest giving
// way, pauses halting every voice, gain and pan, the limiter. Pitch is not
// applied (the game plays everything at 1).
//
// LogMixer mixes as a run goes: records are fed as they are made and the
// track is handed to a sink (a WAV file) a block at a time, so an hour or a
// day of recording costs the same memory.
#pragma once

#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/backend/common/SoundDecoder.h"
#include "engine/backend/common/SoundRecord.h"
#include "engine/io/AssetStore.h"
#include "engine/mix/Mixer.h"

namespace engine {

// A 16-bit stereo 48 kHz WAV written as the samples come. Every write is
// checked, fclose included; a failure is one log line and failed() stays
// true. A file that would pass 4 GB (the format's 32-bit sizes, about 6.2
// hours) says so once and takes no more samples; it stays a valid WAV.
class WavWriter {
public:
    // The largest data chunk a WAV's sizes can describe, in whole frames.
    static constexpr std::uint64_t kMaxDataBytes = 0xFFFFFFFFull - 36 - 3;

    explicit WavWriter(std::string path, std::uint64_t maxDataBytes = kMaxDataBytes);
    ~WavWriter();
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    bool open();
    bool write(const std::int16_t* samples, std::size_t frames);
    // Fills in the sizes and closes the file.
    bool close();
    bool failed() const { return failed_; }
    bool full() const { return full_; }
    std::uint64_t dataBytes() const { return dataBytes_; }

private:
    bool fail(const std::string& what);

    std::string path_;
    std::uint64_t maxDataBytes_;
    std::FILE* file_ = nullptr;
    std::uint64_t dataBytes_ = 0;
    bool failed_ = false, full_ = false;
};

class LogMixer {
public:
    // Takes each mixed block; false stops the mixing (a failed write).
    using Sink = std::function<bool(const std::int16_t* samples, std::size_t frames)>;
    // Records may come up to this long after their due time (a timer's note
    // is logged at its due time, after later input of the same frame).
    static constexpr double kLagSeconds = 1.0;
    static constexpr int kBlockFrames = 4096;

    // The track starts at backend time `startTime`.
    LogMixer(const AssetStore& assets, double startTime, Sink sink);

    void add(const SoundRecord& record);
    // Mixes the track up to kLagSeconds before `time`.
    void mixUntil(double time);
    // Mixes every record left and then on until `minEndTime` and until every
    // sound has rung out; a loop runs until a pause or that end.
    void finish(double minEndTime);

    int sounds() const { return sounds_; }    // sounds mixed in
    int missing() const { return missing_; }  // whose file could not be read or decoded
    // Output samples the limiter changed, and samples at full scale (0: the
    // limiter kept the sum under it everywhere).
    std::int64_t limitedSamples() const { return mixer_->limitedSamples(); }
    std::int64_t fullScaleSamples() const { return fullScale_; }
    int voicesGivenWay() const { return mixer_->stolen(); }
    bool sinkFailed() const { return sinkFailed_; }
    std::int64_t framesMixed() const { return mixer_->clock(); }
    // Memory the mixer holds for sounds not yet mixed and decoded files.
    std::size_t recordsWaiting() const { return waiting_.size(); }
    std::size_t blockFrames() const { return block_.size() / 2; }

private:
    std::int64_t frameOf(double time) const;
    void take(const SoundRecord& record);
    void mixTo(std::int64_t frame);
    const Pcm* decoded(const std::string& file);

    const AssetStore& assets_;
    double startTime_;
    Sink sink_;
    std::unique_ptr<Mixer> mixer_;
    std::map<std::string, std::optional<Pcm>> decoded_;
    std::deque<SoundRecord> waiting_;
    std::vector<std::int16_t> block_;
    std::int64_t ringUntil_ = 0;
    std::int64_t fullScale_ = 0;
    int sounds_ = 0, missing_ = 0;
    bool sinkFailed_ = false;
};

struct Mixdown {
    Pcm pcm;                            // the mixed track, starting at `startTime`
    int sounds = 0;                     // sounds mixed in
    int missing = 0;                    // sounds whose file could not be read or decoded
    bool clipped = false;               // the sum passed the limiter's threshold somewhere
    std::int64_t fullScaleSamples = 0;  // samples at full scale in the track
};

// Mixes the whole log in memory (for tests). The track starts at backend
// time `startTime` and lasts at least until `minEndTime`, longer while a
// sound still rings; looping sounds run until a pause or the end.
Mixdown mixSoundLog(const std::vector<SoundRecord>& log, const AssetStore& assets, double startTime = 0,
                    double minEndTime = 0);

// Writes 16-bit PCM (48 kHz stereo) as a WAV file.
bool writeWav(const std::string& path, const Pcm& pcm);

// mixSoundLog and writeWav in one, streamed to the file.
bool writeSoundMixdown(const std::vector<SoundRecord>& log, const AssetStore& assets, const std::string& wavPath,
                       double startTime = 0, double minEndTime = 0);

// A recording that follows a run: feed() takes the records the backend has
// logged since the last call and mixes up to `now`; end() finishes the
// track and closes the file. False from end() when any write failed.
class RunRecording {
public:
    RunRecording(const AssetStore& assets, const std::string& wavPath, double startTime);
    bool open() { return wav_.open(); }
    // Takes log[from..] and returns how many records it has now taken.
    std::size_t feed(const std::vector<SoundRecord>& log, std::size_t from, double now);
    bool end(double endTime);
    const LogMixer& mixer() const { return mixer_; }
    const WavWriter& wav() const { return wav_; }

private:
    WavWriter wav_;
    LogMixer mixer_;
};

}  // namespace engine
