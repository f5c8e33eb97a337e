// A value shared between the host's parameter thread and its audio thread.
// Loads and stores are single relaxed atomic moves: on x86 and ARM the same
// plain instructions as a bare float, but defined behaviour in C++. No
// read-modify-write, no fence, no lock.
#pragma once

#include <atomic>

template <typename T>
class Relaxed {
public:
    Relaxed() = default;
    explicit Relaxed(T initial) : value_(initial) {}
    Relaxed(const Relaxed&) = delete;
    Relaxed& operator=(const Relaxed&) = delete;

    T load() const { return value_.load(std::memory_order_relaxed); }
    void store(T v) { value_.store(v, std::memory_order_relaxed); }

private:
    static_assert(std::atomic<T>::is_always_lock_free, "must stay a plain machine move");
    std::atomic<T> value_{};
};
