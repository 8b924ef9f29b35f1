// A fixed ring of values between exactly two threads: one pushes (a MIDI
// device's real-time callback), one pops (the thread that watches the
// devices). Neither side locks, allocates or waits; a push into a full ring
// is refused and the pusher decides what that means.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>

namespace engine {

template <typename T, std::size_t N>
class NoteRing {
    static_assert(N > 1 && (N & (N - 1)) == 0, "a power of two, so the indices wrap by masking");

public:
    // Pusher's thread only.
    bool push(const T& value) {
        const std::size_t head = head_.load(std::memory_order_relaxed);
        if (head - tail_.load(std::memory_order_acquire) >= N) return false;
        slots_[head & (N - 1)] = value;
        head_.store(head + 1, std::memory_order_release);
        return true;
    }
    // Popper's thread only.
    bool pop(T& out) {
        const std::size_t tail = tail_.load(std::memory_order_relaxed);
        if (tail == head_.load(std::memory_order_acquire)) return false;
        out = slots_[tail & (N - 1)];
        tail_.store(tail + 1, std::memory_order_release);
        return true;
    }

private:
    std::array<T, N> slots_{};
    // Apart, so the two threads do not share a cache line.
    alignas(64) std::atomic<std::size_t> head_{0};
    alignas(64) std::atomic<std::size_t> tail_{0};
};

}  // namespace engine
