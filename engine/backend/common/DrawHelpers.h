// Threads that draw parts of one frame beside the frame thread: a job is
// run once on each lane (lane 0 on the caller), and run() returns when every
// lane has finished, so the frame is whole before it is presented. The
// threads start with the first job that needs them and sleep between jobs,
// so a screen at rest wakes none.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace engine {

class DrawHelpers {
public:
    // At most `lanes` lanes (the caller's included); 0: as many as suit the
    // processor (up to four).
    explicit DrawHelpers(int lanes = 0);
    ~DrawHelpers();
    DrawHelpers(const DrawHelpers&) = delete;
    DrawHelpers& operator=(const DrawHelpers&) = delete;

    // How many lanes run() uses from now on (1 at least: threads that could
    // not be started are done without).
    int lanes() const { return wanted_; }
    // Each job(lane) for lane 0 .. lanes() - 1, at the same time; returns
    // when all have returned. Jobs must not throw.
    void run(const std::function<void(int)>& job);
    // The lanes the processor suits: its cores, at most four, one on a
    // machine that cannot start threads.
    static int suitedLanes();

private:
    void serve(int lane);
    bool start();

    int wanted_ = 1;
    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable wake_, done_;
    const std::function<void(int)>* job_ = nullptr;
    std::uint64_t round_ = 0;
    int busy_ = 0;
    bool stop_ = false;
};

// Fresh memory's pages taken from the system on a thread of its own
// between frames: a frame that first writes a full-window picture then finds
// its pages there instead of waiting for each one (22 MB at 2880 x 1920 cost
// this machine 10 to 12 ms of page faults). Nothing is written: the memory's
// bytes stay as they are. The warming waits while a frame is drawn, so the
// two do not fight over the memory's bandwidth.
class PageWarmer {
public:
    struct Range {
        std::uint8_t* data;
        std::size_t bytes;
    };
    PageWarmer() = default;
    ~PageWarmer();
    PageWarmer(const PageWarmer&) = delete;
    PageWarmer& operator=(const PageWarmer&) = delete;
    // Takes the pages of `ranges`, in order (after stopping any earlier
    // warming).
    void warm(std::vector<Range> ranges);
    // Stops and waits: call it before the memory is given back.
    void stop();
    // Whether every page of [data, data + bytes) has been taken.
    bool warmed(const std::uint8_t* data, std::size_t bytes) const;
    // The warming waits from pause() (which returns once no piece is being
    // taken) to resume().
    void pause();
    void resume();
    // A frame's drawing: paused while it lives.
    struct Pause {
        explicit Pause(PageWarmer& w) : warmer(w) { warmer.pause(); }
        ~Pause() { warmer.resume(); }
        Pause(const Pause&) = delete;
        Pause& operator=(const Pause&) = delete;
        PageWarmer& warmer;
    };

private:
    void work();

    std::thread thread_;
    std::vector<Range> ranges_;
    // Per range, the bytes from its start whose pages are taken.
    std::unique_ptr<std::atomic<std::size_t>[]> done_;
    std::mutex mutex_;
    std::condition_variable resumed_;
    // Set before the lock is asked for, so the warming, which takes the
    // lock again at once after each piece, lets a frame have it.
    std::atomic<bool> paused_{false};
    bool stop_ = false;
};

}  // namespace engine
