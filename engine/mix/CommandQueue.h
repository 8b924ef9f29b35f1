// A fixed ring for one writer thread and one reader thread. Neither side
// waits, allocates or takes a lock: the mixer's audio callback reads voice
// commands from it while the game thread writes them.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>

namespace engine {

template <typename T, std::size_t Capacity>
class CommandQueue {
    static_assert((Capacity & (Capacity - 1)) == 0, "the capacity is a power of two");

public:
    // Writer side. False when the ring is full (the item is not taken).
    bool push(const T& item) {
        std::size_t tail = tail_.load(std::memory_order_relaxed);
        if (tail - head_.load(std::memory_order_acquire) == Capacity) return false;
        items_[tail & (Capacity - 1)] = item;
        tail_.store(tail + 1, std::memory_order_release);
        return true;
    }
    // Reader side. False when the ring is empty.
    bool pop(T& out) {
        std::size_t head = head_.load(std::memory_order_relaxed);
        if (head == tail_.load(std::memory_order_acquire)) return false;
        out = items_[head & (Capacity - 1)];
        head_.store(head + 1, std::memory_order_release);
        return true;
    }

    // Either side: how many items are in the ring (at once out of date).
    std::size_t size() const { return tail_.load(std::memory_order_acquire) - head_.load(std::memory_order_acquire); }

private:
    std::array<T, Capacity> items_{};
    // Apart, so the two threads do not share a cache line for their counters.
    alignas(64) std::atomic<std::size_t> head_{0};
    alignas(64) std::atomic<std::size_t> tail_{0};
};

}  // namespace engine
