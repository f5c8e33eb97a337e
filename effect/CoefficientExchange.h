// Hands the sample loop's coefficients from the thread that sets a parameter
// to the audio thread as one set, without a lock on either side.
//
// A writer fills one of a few slots and then publishes the slot's ticket; the
// audio thread reads the latest ticket at every sample and takes that slot's
// values only if the ticket is still stamped on the slot after reading them.
// So a sample runs with one whole set: the newest, or, in the rare sample
// during which a writer is refilling the very slot being read (eight
// parameter changes landing within the few nanoseconds of a read), the set
// of the sample before; a new set that arrives while writers keep every slot
// busy is taken once they pause. Writers never wait either: any number may
// publish at once, and the newest ticket wins.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "effect/Coefficients.h"

class CoefficientExchange {
public:
    explicit CoefficientExchange(const LoopCoefficients& initial) { publish(initial); }
    CoefficientExchange(const CoefficientExchange&) = delete;
    CoefficientExchange& operator=(const CoefficientExchange&) = delete;

    // Any thread, any time; wait-free.
    void publish(const LoopCoefficients& c) {
        std::uint32_t ticket = next_.fetch_add(1, std::memory_order_relaxed) + 1;
        if (ticket == kBeingWritten) ticket = next_.fetch_add(1, std::memory_order_relaxed) + 1;
        Slot& slot = slots_[ticket % kSlots];
        // A reader that sees any of the new values also sees the slot
        // marked: each value is released after the mark.
        slot.ticket.store(kBeingWritten, std::memory_order_relaxed);
        slot.freqCoef.store(c.freqCoef, std::memory_order_release);
        slot.inputGain.store(c.inputGain, std::memory_order_release);
        slot.damping.store(c.damping, std::memory_order_release);
        slot.noiseGain.store(c.noiseGain, std::memory_order_release);
        slot.ticket.store(ticket, std::memory_order_release);
        std::uint32_t latest = latest_.load(std::memory_order_relaxed);
        while (static_cast<std::int32_t>(ticket - latest) > 0 &&
               !latest_.compare_exchange_weak(latest, ticket, std::memory_order_release,
                                              std::memory_order_relaxed)) {
        }
    }

    // The newest complete set. For tests and displays, on a thread that is
    // not publishing at the same time.
    LoopCoefficients latest() const {
        Taken taken{};
        Reader reader(*this, taken);
        reader.refresh();
        return reader.values();
    }

    // What the audio thread took last, kept from one block to the next.
    struct Taken {
        LoopCoefficients values;
        std::uint32_t ticket;
    };

    // The audio thread's view over one block.
    class Reader {
    public:
        Reader(const CoefficientExchange& exchange, const Taken& taken)
            : exchange_(exchange), values_(taken.values), ticket_(taken.ticket) {}
        // True when a new set was taken; otherwise the last one stays.
        bool refresh() {
            const std::uint32_t ticket = exchange_.latest_.load(std::memory_order_acquire);
            if (ticket == ticket_) return false;
            const Slot& slot = exchange_.slots_[ticket % kSlots];
            const LoopCoefficients c{slot.freqCoef.load(std::memory_order_acquire),
                                     slot.inputGain.load(std::memory_order_acquire),
                                     slot.damping.load(std::memory_order_acquire),
                                     slot.noiseGain.load(std::memory_order_acquire)};
            if (slot.ticket.load(std::memory_order_relaxed) != ticket) return false;  // next sample
            values_ = c;
            ticket_ = ticket;
            return true;
        }
        // A newer set has been published (or is being written) than the one
        // taken: one load and one comparison.
        bool newSetWaiting() const {
            return exchange_.latest_.load(std::memory_order_acquire) != ticket_;
        }
        const LoopCoefficients& values() const { return values_; }
        Taken taken() const { return {values_, ticket_}; }

    private:
        const CoefficientExchange& exchange_;
        LoopCoefficients values_;
        std::uint32_t ticket_;
    };

private:
    static constexpr std::uint32_t kBeingWritten = 0;
    static constexpr std::uint32_t kSlots = 8;
    // A slot per cache line: a writer filling one slot does not slow the
    // audio thread's reading of another.
    static constexpr std::size_t kLine = 64;
    struct alignas(kLine) Slot {
        std::atomic<float> freqCoef{0.0f}, inputGain{0.0f}, damping{0.0f}, noiseGain{0.0f};
        std::atomic<std::uint32_t> ticket{kBeingWritten};
    };
    static_assert(std::atomic<float>::is_always_lock_free, "must stay a plain machine move");
    Slot slots_[kSlots];
    alignas(kLine) std::atomic<std::uint32_t> latest_{kBeingWritten};
    alignas(kLine) std::atomic<std::uint32_t> next_{kBeingWritten};
};
