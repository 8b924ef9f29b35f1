// Recording what a program plays through PulseAudio, in real time, with the
// recording's samples tied to the program's own clock. Run the program under
// scripts/with_pulse_null_sink.sh: PulseRecording records that server's null
// sink ("record.monitor") and plays reference clicks into the same sink on
// the LEFT side only, from a stream of its own. For each click it knows when
// the server says the click is heard (the write's time plus the stream's
// latency as the server reports it); a line through those points turns a
// sample of the recording into a time on the caller's clock. The program
// under test plays its sounds centred, so right is its sound alone and
// left minus right is the clicks alone.
//
// Also here: finding where a known sound starts in the recording, to the
// sample (the file's samples matched against the recording).
#pragma once

#include <pulse/error.h>
#include <pulse/simple.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace bench {

class PulseRecording {
public:
    static constexpr int kRate = 48000;
    static constexpr double kClickEvery = 0.25;  // seconds
    static constexpr int kClickFrames = 24;
    static constexpr std::int16_t kClickLevel = 6000;

    // `clock` is the caller's clock in seconds (the backend's now()).
    explicit PulseRecording(std::function<double()> clock) : clock_(std::move(clock)) {}
    ~PulseRecording() { stop(); }

    bool start(std::string* why) {
        pa_sample_spec format{PA_SAMPLE_S16LE, kRate, 2};  // PulseAudio's name for a stream's sample format
        int error = 0;
        pa_buffer_attr rec{};
        rec.maxlength = static_cast<std::uint32_t>(-1);
        rec.fragsize = 480 * 4;
        record_ = pa_simple_new(nullptr, "melkey-bench", PA_STREAM_RECORD, "record.monitor", "recording", &format,
                                nullptr, &rec, &error);
        if (!record_) return fail(why, std::string("cannot record record.monitor: ") + pa_strerror(error));
        pa_buffer_attr play{};
        play.maxlength = static_cast<std::uint32_t>(-1);
        play.tlength = 480 * 4;  // 10 ms: the clicks' stream stays short
        play.prebuf = static_cast<std::uint32_t>(-1);
        play.minreq = static_cast<std::uint32_t>(-1);
        clicks_ = pa_simple_new(nullptr, "melkey-bench", PA_STREAM_PLAYBACK, "record", "reference clicks", &format,
                                nullptr, &play, &error);
        if (!clicks_) return fail(why, std::string("cannot play clicks: ") + pa_strerror(error));
        running_.store(true);
        recorder_ = std::thread([this] { recordLoop(); });
        clicker_ = std::thread([this] { clickLoop(); });
        return true;
    }

    void stop() {
        if (!running_.exchange(false)) return;
        if (recorder_.joinable()) recorder_.join();
        if (clicker_.joinable()) clicker_.join();
        if (record_) pa_simple_free(record_);
        if (clicks_) pa_simple_free(clicks_);
        record_ = clicks_ = nullptr;
        fit();
    }

    // After stop(): the recording (interleaved left/right), and its right side.
    const std::vector<std::int16_t>& samples() const { return samples_; }
    std::vector<std::int32_t> right() const {
        std::vector<std::int32_t> r(samples_.size() / 2);
        for (std::size_t i = 0; i < r.size(); ++i) r[i] = samples_[i * 2 + 1];
        return r;
    }
    // The caller's time at which recording frame `frame` was heard, and back.
    double timeOf(double frame) const { return at_ + frame * perFrame_; }
    double frameOf(double time) const { return (time - at_) / perFrame_; }
    // The same through the clicks within kNearSeconds of the frame only: the
    // sink's rate moves with the latency its streams ask for (the null sink
    // rounds each tick to a microsecond, so at 0.5 ms it runs about 0.1 %
    // fast), and one line through a recording whose sink changed pace is
    // milliseconds off at its ends.
    double timeNear(double frame) const {
        double slope = perFrame_, at = at_;
        if (!nearLine(frame, slope, at)) return timeOf(frame);
        return at + frame * slope;
    }
    double frameNear(double time) const {
        double frame = frameOf(time);
        for (int i = 0; i < 3; ++i) frame += (time - timeNear(frame)) / perFrame_;
        return frame;
    }
    // The caller's time at which recording frame `frame` was rendered, from
    // the recording's own blocks alone: a line through the arrivals of the
    // blocks within kReadsNearSeconds of it, drawn along the earliest of them (a
    // block comes the moment the sink has rendered its last frame, or later
    // when this process was slow to read it). No clicks: it follows the
    // sink's own pace, and a click stream's latency reports, which take
    // seconds to settle after the sink changes pace, are not in it.
    double timeByReads(double frame) const {
        std::vector<double> x, y;
        for (std::size_t i = 0; i < readFrames_.size(); ++i) {
            if (std::fabs(readFrames_[i] - frame) <= kReadsNearSeconds * kRate)
                x.push_back(readFrames_[i]), y.push_back(readAt_[i]);
        }
        if (x.size() < 8) return roughTimeOf(frame);
        double slope = 1.0 / kRate, at = 0;
        for (int round = 0; round < 4 && x.size() >= 8; ++round) {
            lineFit(x, y, slope, at);
            // The later half of the blocks out, the line drawn again.
            std::vector<double> late;
            for (std::size_t i = 0; i < x.size(); ++i) late.push_back(y[i] - (at + x[i] * slope));
            std::vector<double> sorted = late;
            std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2),
                             sorted.end());
            const double middle = sorted[sorted.size() / 2];
            std::vector<double> keptX, keptY;
            for (std::size_t i = 0; i < x.size(); ++i) {
                if (late[i] <= middle) keptX.push_back(x[i]), keptY.push_back(y[i]);
            }
            x.swap(keptX);
            y.swap(keptY);
        }
        lineFit(x, y, slope, at);
        return at + frame * slope;
    }
    double frameByReads(double time) const {
        double frame = frameOf(time);
        for (int i = 0; i < 3; ++i) frame += (time - timeByReads(frame)) * kRate;
        return frame;
    }
    std::size_t clicksFound() const { return found_; }
    // How far the clicks sit from the fitted line (seconds), and the
    // recording's rate on the caller's clock (frames a second).
    double clickResidualWorst() const { return residualWorst_; }
    double rateSeen() const { return 1.0 / perFrame_; }
    const std::vector<double>& residuals() const { return residuals_; }
    // True once the recording's first block has come (the server may take
    // a moment): play nothing to be measured before.
    bool began() const { return began_.load(); }
    // The caller's time when the recording's first block came.
    double firstReadTime() const { return firstRead_; }
    std::size_t clicksWritten() const { return heard_.size(); }
    // Clicks left out of the line (their reports more than 1 ms off it).
    std::size_t clicksDropped() const { return dropped_; }
    // Frames a second as the recording's blocks arrive on the caller's clock.
    double readRate() const {
        double slope = 0, at = 0;
        lineFit(readAt_, readFrames_, slope, at);
        return slope;
    }
    // Frames a second as the clicks' stream is heard, from its latency reports.
    double clickStreamRate() const {
        double slope = 0, at = 0;
        lineFit(streamAt_, zeroHeard_, slope, at);
        return kRate / (1 + slope);
    }

private:
    static bool fail(std::string* why, const std::string& text) {
        if (why) *why = text;
        return false;
    }

    void recordLoop() {
        std::vector<std::int16_t> block(480 * 2);
        int error = 0;
        bool first = true;
        while (running_.load()) {
            if (pa_simple_read(record_, block.data(), block.size() * 2, &error) < 0) break;
            if (first) firstRead_ = clock_() - 480.0 / kRate;
            first = false;
            began_.store(true);
            readAt_.push_back(clock_());
            readFrames_.push_back(static_cast<double>(samples_.size() / 2 + 480));
            samples_.insert(samples_.end(), block.begin(), block.end());
        }
    }

    void clickLoop() {
        const int frames = 240;
        std::vector<std::int16_t> block(frames * 2);
        int error = 0;
        double nextClick = -1;
        std::int64_t written = 0;
        while (running_.load()) {
            std::fill(block.begin(), block.end(), 0);
            bool click = false;
            double now = clock_();
            if (nextClick < 0) nextClick = now + kClickEvery;
            if (now >= nextClick) {
                click = true;
                nextClick += kClickEvery;
                for (int i = 0; i < kClickFrames; ++i) block[static_cast<std::size_t>(i) * 2] = kClickLevel;
            }
            if (click) clickFrames_.push_back(written);
            if (pa_simple_write(clicks_, block.data(), block.size() * 2, &error) < 0) break;
            written += frames;
            // The stream's last frame written is heard `latency` from now:
            // so its frame 0 is heard at this estimate, one per block.
            pa_usec_t latency = pa_simple_get_latency(clicks_, &error);
            double after = clock_();
            double seconds = static_cast<double>(written) / kRate;
            streamAt_.push_back(seconds);
            zeroHeard_.push_back(after + static_cast<double>(latency) * 1e-6 - seconds);
            // This block's own report times its click: a gap the stream had
            // earlier (it ran dry) is in the report too.
            if (click) {
                heard_.push_back(after + static_cast<double>(latency) * 1e-6 - static_cast<double>(frames) / kRate);
            }
        }
    }

    static constexpr double kNearSeconds = 2.0;
    // The sink changes pace when a stream joins it (the game's, woken by a
    // note): a line through 2 s either side, across the change, put the
    // first notes after it up to 2 ms early. Half a second either side
    // holds about a hundred of the 10 ms blocks.
    static constexpr double kReadsNearSeconds = 0.5;

    // When the block holding `frame` was read, less the frames after it: a
    // clock that follows the sink's own pace, however far that is from its
    // rate (at a tenth of a millisecond's latency the null sink runs several
    // per cent fast), and errs by less than the recording's own delay.
    double roughTimeOf(double frame) const {
        auto it = std::lower_bound(readFrames_.begin(), readFrames_.end(), frame);
        if (it == readFrames_.end()) return firstRead_ + frame / kRate;
        const std::size_t i = static_cast<std::size_t>(it - readFrames_.begin());
        return readAt_[i] - (readFrames_[i] - frame) / kRate;
    }

    // The line through the clicks near `frame`, those more than 0.5 ms off
    // it left out and the line drawn again. False with fewer than 4 clicks.
    bool nearLine(double frame, double& slope, double& at) const {
        std::vector<double> x, y;
        for (std::size_t i = 0; i < pairX_.size(); ++i) {
            if (std::fabs(pairX_[i] - frame) <= kNearSeconds * kRate) x.push_back(pairX_[i]), y.push_back(pairY_[i]);
        }
        if (x.size() < 4) return false;
        slope = perFrame_;
        at = at_;
        lineFit(x, y, slope, at);
        std::vector<double> keptX, keptY;
        for (std::size_t i = 0; i < x.size(); ++i) {
            if (std::fabs(y[i] - (at + x[i] * slope)) <= 0.0005) keptX.push_back(x[i]), keptY.push_back(y[i]);
        }
        if (keptX.size() < 4) return true;
        lineFit(keptX, keptY, slope, at);
        return true;
    }

    static void lineFit(const std::vector<double>& x, const std::vector<double>& y, double& slope, double& at) {
        double mx = 0, my = 0;
        const std::size_t n = std::min(x.size(), y.size());
        if (n < 2) return;
        for (std::size_t i = 0; i < n; ++i) mx += x[i], my += y[i];
        mx /= static_cast<double>(n);
        my /= static_cast<double>(n);
        double sxy = 0, sxx = 0;
        for (std::size_t i = 0; i < n; ++i) sxy += (x[i] - mx) * (y[i] - my), sxx += (x[i] - mx) * (x[i] - mx);
        slope = sxx > 0 ? sxy / sxx : 0;
        at = my - slope * mx;
    }

    // Clicks found in left minus right, matched to the clicks written.
    void fit() {
        std::vector<double> at;
        std::size_t n = samples_.size() / 2;
        for (std::size_t f = 0; f < n; ++f) {
            int d = samples_[f * 2] - samples_[f * 2 + 1];
            if (d > kClickLevel / 2) {
                at.push_back(static_cast<double>(f));
                f += kRate / 10;
            }
        }
        found_ = at.size();
        // Each click found is paired with the click written nearest to it on
        // a rough clock (the recording's first block read at firstRead_),
        // so clicks written before the recording began or after it ended
        // are left out; they are 0.25 s apart, the rough clock errs by less
        // than the output's delay.
        std::vector<double> x, y;
        for (double f : at) {
            double rough = roughTimeOf(f);
            double best = 0, bestGap = 0.1;
            for (double h : heard_) {
                if (std::fabs(h - rough) < bestGap) bestGap = std::fabs(h - rough), best = h;
            }
            if (bestGap < 0.1) x.push_back(f), y.push_back(best);
        }
        pairX_ = x;
        pairY_ = y;
        // A line through the pairs; pairs more than 1 ms off it (a report
        // taken as the server caught up) are left out and the line drawn
        // again.
        double slope = 1.0 / kRate;
        for (int round = 0; round < 3 && x.size() >= 2; ++round) {
            lineFit(x, y, slope, at_);
            perFrame_ = slope;
            if (round == 2) break;
            std::vector<double> keptX, keptY;
            for (std::size_t i = 0; i < x.size(); ++i) {
                if (std::fabs(y[i] - timeOf(x[i])) <= 0.001) keptX.push_back(x[i]), keptY.push_back(y[i]);
            }
            dropped_ += x.size() - keptX.size();
            if (keptX.size() < 2) break;
            x.swap(keptX);
            y.swap(keptY);
        }
        residualWorst_ = 0;
        residuals_.clear();
        for (std::size_t i = 0; i < x.size(); ++i) {
            residuals_.push_back(y[i] - timeOf(x[i]));
            residualWorst_ = std::max(residualWorst_, std::fabs(y[i] - timeOf(x[i])));
        }
    }

    std::function<double()> clock_;
    pa_simple* record_ = nullptr;
    pa_simple* clicks_ = nullptr;
    std::atomic<bool> running_{false}, began_{false};
    std::thread recorder_, clicker_;
    std::vector<std::int16_t> samples_;  // recorder thread until stop()
    // Clicker thread until stop(): where clicks were written in the stream,
    // and per block the estimate of when the stream's frame 0 was heard.
    std::vector<std::int64_t> clickFrames_;
    std::vector<double> streamAt_, zeroHeard_;
    std::vector<double> heard_;
    std::vector<double> residuals_;
    double firstRead_ = 0;  // recorder thread until stop()
    std::vector<double> readAt_, readFrames_;
    double at_ = 0, perFrame_ = 1.0 / kRate, residualWorst_ = 0;
    // Every click found and the time it was heard, before any was left out.
    std::vector<double> pairX_, pairY_;
    std::size_t found_ = 0, dropped_ = 0;
};

// Where a sound (its left/right samples; its right side is matched) starts
// in `signal`, searched over frames [from, to): the frame where the sound's
// first `window` frames fit the signal best (least squares). With the
// sound found, it is taken out of the signal, so the next search sees only
// what is left. Returns -1 when the range is empty; `misfit` (if given) says
// how well it fitted.
inline std::int64_t findAndRemove(std::vector<std::int32_t>& signal, const std::vector<std::int16_t>& sound,
                                  std::int64_t from, std::int64_t to, std::int64_t window = 480,
                                  double* misfit = nullptr) {
    const auto frames = static_cast<std::int64_t>(sound.size() / 2);
    from = std::max<std::int64_t>(0, from);
    to = std::min<std::int64_t>(to, static_cast<std::int64_t>(signal.size()) - window);
    window = std::min(window, frames);
    std::int64_t best = -1;
    double bestError = std::numeric_limits<double>::infinity();
    for (std::int64_t at = from; at < to; ++at) {
        double error = 0;
        for (std::int64_t i = 0; i < window && error < bestError; ++i) {
            double d = signal[static_cast<std::size_t>(at + i)] - sound[static_cast<std::size_t>(i * 2 + 1)];
            error += d * d;
        }
        if (error < bestError) bestError = error, best = at;
    }
    if (best < 0) return -1;
    if (misfit) {
        // What is left of the window against the sound's own energy there:
        // near 0 when the recording holds the sound, near 1 or more when the
        // best place is no real match.
        double energy = 0;
        for (std::int64_t i = 0; i < window; ++i) {
            double v = sound[static_cast<std::size_t>(i * 2 + 1)];
            energy += v * v;
        }
        *misfit = energy > 0 ? bestError / energy : 1;
    }
    for (std::int64_t i = 0; i < frames && best + i < static_cast<std::int64_t>(signal.size()); ++i) {
        signal[static_cast<std::size_t>(best + i)] -= sound[static_cast<std::size_t>(i * 2 + 1)];
    }
    return best;
}

}  // namespace bench
