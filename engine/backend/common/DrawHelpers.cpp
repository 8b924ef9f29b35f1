#include "engine/backend/common/DrawHelpers.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

#include "engine/base/Log.h"

namespace engine {

int DrawHelpers::suitedLanes() {
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
    return 1;
#else
    const unsigned cores = std::thread::hardware_concurrency();
    // Half the cores, the sound's and the system's threads left the rest (a
    // tablet has four to eight); more than four lanes gain little on a frame
    // whose work is mostly moving memory.
    return static_cast<int>(std::clamp(cores / 2, 1u, 4u));
#endif
}

DrawHelpers::DrawHelpers(int lanes) : wanted_(lanes > 0 ? lanes : suitedLanes()) {}

DrawHelpers::~DrawHelpers() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
}

bool DrawHelpers::start() {
    while (static_cast<int>(threads_.size()) + 1 < wanted_) {
        const int lane = static_cast<int>(threads_.size()) + 1;
        try {
            threads_.emplace_back([this, lane] { serve(lane); });
        } catch (const std::system_error& e) {
            logWarn("draw", std::string("drawing on ") + std::to_string(lane) + " threads, not " +
                                std::to_string(wanted_) + ": " + e.what());
            wanted_ = lane;
        }
    }
    return wanted_ > 1;
}

void DrawHelpers::run(const std::function<void(int)>& job) {
    if (wanted_ <= 1 || !start()) {
        job(0);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        job_ = &job;
        busy_ = static_cast<int>(threads_.size());
        ++round_;
    }
    wake_.notify_all();
    job(0);
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [this] { return busy_ == 0; });
    job_ = nullptr;
}

void DrawHelpers::serve(int lane) {
    std::uint64_t seen = 0;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return stop_ || round_ != seen; });
        if (stop_) return;
        seen = round_;
        const std::function<void(int)>* job = job_;
        lock.unlock();
        (*job)(lane);
        lock.lock();
        if (--busy_ == 0) done_.notify_one();
    }
}

PageWarmer::~PageWarmer() { stop(); }

void PageWarmer::stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    resumed_.notify_all();
    if (thread_.joinable()) thread_.join();
    ranges_.clear();
    done_.reset();
}

void PageWarmer::pause() {
    paused_ = true;
    // Taken while no piece is: the warming holds the lock for each piece.
    std::lock_guard<std::mutex> lock(mutex_);
}

void PageWarmer::resume() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        paused_ = false;
    }
    resumed_.notify_all();
}

bool PageWarmer::warmed(const std::uint8_t* data, std::size_t bytes) const {
    for (std::size_t k = 0; k < ranges_.size(); ++k) {
        const Range& r = ranges_[k];
        if (data < r.data || data + bytes > r.data + r.bytes) continue;
        // The pages are whole: the warmed part ends on a page boundary.
        return static_cast<std::size_t>(data + bytes - r.data) <= done_[k].load(std::memory_order_acquire);
    }
    return false;
}

void PageWarmer::work() {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    // A piece at a time, so a frame waits for one piece at most.
    constexpr std::uintptr_t kPiece = 256 * 1024;
    for (std::size_t k = 0; k < ranges_.size(); ++k) {
        const Range& r = ranges_[k];
        const auto start = reinterpret_cast<std::uintptr_t>(r.data);
        const auto begin = (start + page - 1) / page * page;
        const auto end = (start + r.bytes) / page * page;
        for (std::uintptr_t at = begin; at < end; at += kPiece) {
            std::unique_lock<std::mutex> lock(mutex_);
            resumed_.wait(lock, [this] { return stop_ || !paused_.load(); });
            if (stop_) return;
            const std::uintptr_t n = std::min(kPiece, end - at);
            // An older kernel: the frames take the pages themselves.
            if (madvise(reinterpret_cast<void*>(at), n, MADV_POPULATE_WRITE) != 0 && errno == EINVAL) return;
            // The partial pages at either end count as taken: the frames
            // touch them first anyway.
            done_[k].store(at + n == end ? r.bytes : at + n - start, std::memory_order_release);
        }
    }
#endif
}

void PageWarmer::warm(std::vector<Range> ranges) {
    stop();
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
    ranges_ = std::move(ranges);
    done_ = std::make_unique<std::atomic<std::size_t>[]>(ranges_.size());
    for (std::size_t k = 0; k < ranges_.size(); ++k) done_[k] = 0;
    stop_ = false;
    try {
        thread_ = std::thread([this] { work(); });
    } catch (const std::system_error& e) {
        logDebug("draw", std::string("pages of the cross-fade's pictures not taken ahead: ") + e.what());
    }
#else
    (void)ranges;
#endif
}

}  // namespace engine
