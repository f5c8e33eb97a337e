// The meters' readings over the last few seconds, for the inline display:
// written by run on the audio thread, read by render on the host's GUI
// thread, with no lock and nothing allocated after construction. Each slot
// is one atomic word holding both readings, so a reader always sees a pair
// written together. A reader racing the writer may find the oldest slots
// it reads (the next to be written) already overwritten by newer readings:
// the picture's leftmost column or so, four seconds back, then shows a
// reading of now until the next redraw, nothing worse.
#pragma once

#include <atomic>
#include <cmath>
#include <cstdint>

#include "effect/ParameterUnits.h"

class DisplayHistory {
public:
    static constexpr int kSlots = 128;                // about 4.3 s
    static constexpr double kSlotsPerSecond = 30.0;  // and redraws at most as often
    struct Reading {
        float airDb, highDb;
    };

    DisplayHistory() { reset(); }

    // The audio thread's.
    void reset() {
        for (auto& slot : slots_) slot.store(pack({kFloorDb, kFloorDb}), std::memory_order_relaxed);
    }
    void push(Reading r) {
        const std::uint32_t n = written_.load(std::memory_order_relaxed);
        slots_[n % kSlots].store(pack(r), std::memory_order_relaxed);
        written_.store(n + 1, std::memory_order_release);
    }

    // Any thread's: the readings, oldest first.
    void read(Reading (&out)[kSlots]) const {
        const std::uint32_t n = written_.load(std::memory_order_acquire);
        for (int i = 0; i < kSlots; ++i)
            out[i] = unpack(slots_[(n + static_cast<std::uint32_t>(i)) % kSlots].load(std::memory_order_relaxed));
    }

    // The word a reading is kept as; equal words, equal pictures.
    static std::uint32_t pack(Reading r) { return code(r.airDb) << 16 | code(r.highDb); }

private:
    static constexpr float kFloorDb = static_cast<float>(units::kMeterFloorDb);
    static constexpr float kCeilingDb = static_cast<float>(units::kMeterCeilingDb);
    static constexpr float kSteps = 100.0f;  // a hundredth of a dB

    // A reading from floor to ceiling in hundredths of a dB; the meters give
    // nothing else, but whatever comes lands in range.
    static std::uint32_t code(float db) {
        const float x = std::isnan(db) ? kFloorDb : db < kFloorDb ? kFloorDb : db > kCeilingDb ? kCeilingDb : db;
        return static_cast<std::uint32_t>(std::lround((x - kFloorDb) * kSteps));
    }
    static Reading unpack(std::uint32_t word) {
        return {kFloorDb + static_cast<float>(word >> 16) / kSteps,
                kFloorDb + static_cast<float>(word & 0xFFFFu) / kSteps};
    }

    static_assert(std::atomic<std::uint32_t>::is_always_lock_free, "the history needs lock-free words");
    static_assert((kCeilingDb - kFloorDb) * kSteps < 65536.0f, "a reading fits in half a word");
    std::atomic<std::uint32_t> slots_[kSlots];
    std::atomic<std::uint32_t> written_{0};
};
