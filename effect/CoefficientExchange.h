// Hands a set of values (the sample loop's coefficients, or what FREQ and the
// rate derive) from the thread that sets a parameter to another thread as
// one set, without a lock on either side.
//
// A writer fills one of a few slots and then publishes the slot's ticket; a
// reader reads the latest ticket (the audio thread at every sample) and takes
// that slot's values only if the ticket is still stamped on the slot after
// reading them. So a sample runs with one whole set: the newest, or, in the
// rare sample during which a writer is refilling the very slot being read
// (eight parameter changes landing within the few nanoseconds of a read),
// the set of the sample before; a new set that arrives while writers keep
// every slot busy is taken once they pause. Writers never wait either: any
// number may publish at once, and the newest ticket wins.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "effect/Coefficients.h"

template <typename Set>
class SetExchange {
public:
    explicit SetExchange(const Set& initial) { publish(initial); }
    SetExchange(const SetExchange&) = delete;
    SetExchange& operator=(const SetExchange&) = delete;

    // Any thread, any time; wait-free.
    void publish(const Set& c) {
        publishMade([&c](Set& out) {
            out = c;
            return true;
        });
    }

    // Takes a ticket first and only then has `make` fill the set (returning
    // false to publish nothing): whatever a writer stored before its own
    // ticket is seen by the `make` of every later ticket, so the newest set
    // is made from values at least as new as any other writer's.
    template <typename Make>
    void publishMade(Make make) {
        std::uint32_t ticket = next_.fetch_add(1, std::memory_order_acq_rel) + 1;
        if (ticket == kBeingWritten) ticket = next_.fetch_add(1, std::memory_order_acq_rel) + 1;
        Set c;
        if (!make(c)) return;
        Words words;
        std::memcpy(words.w, &c, sizeof c);
        Slot& slot = slots_[ticket % kSlots];
        // A reader that sees any of the new values also sees the slot
        // marked: each value is released after the mark.
        slot.ticket.store(kBeingWritten, std::memory_order_relaxed);
        for (std::size_t i = 0; i < kWords; ++i) slot.words[i].store(words.w[i], std::memory_order_release);
        slot.ticket.store(ticket, std::memory_order_release);
        std::uint32_t latest = latest_.load(std::memory_order_relaxed);
        while (static_cast<std::int32_t>(ticket - latest) > 0 &&
               !latest_.compare_exchange_weak(latest, ticket, std::memory_order_release,
                                              std::memory_order_relaxed)) {
        }
    }

    // The newest complete set, or false (and `out` untouched) while a writer
    // is refilling its slot; any thread, wait-free.
    bool tryLatest(Set& out) const {
        const std::uint32_t ticket = latest_.load(std::memory_order_acquire);
        const Slot& slot = slots_[ticket % kSlots];
        Words words;
        for (std::size_t i = 0; i < kWords; ++i) words.w[i] = slot.words[i].load(std::memory_order_acquire);
        if (ticket == kBeingWritten || slot.ticket.load(std::memory_order_relaxed) != ticket) return false;
        std::memcpy(&out, words.w, sizeof out);
        return true;
    }

    // The newest complete set. For tests and displays, on a thread that is
    // not publishing at the same time.
    Set latest() const {
        Set out{};
        tryLatest(out);
        return out;
    }

    // What the reader took last, kept from one block to the next.
    struct Taken {
        Set values;
        std::uint32_t ticket;
    };

    // A reader's view, the audio thread's over one block.
    class Reader {
    public:
        Reader(const SetExchange& exchange, const Taken& taken)
            : exchange_(exchange), values_(taken.values), ticket_(taken.ticket) {}
        // True when a new set was taken; otherwise the last one stays.
        bool refresh() {
            const std::uint32_t ticket = exchange_.latest_.load(std::memory_order_acquire);
            if (ticket == ticket_) return false;
            const Slot& slot = exchange_.slots_[ticket % kSlots];
            Words words;
            for (std::size_t i = 0; i < kWords; ++i) words.w[i] = slot.words[i].load(std::memory_order_acquire);
            if (slot.ticket.load(std::memory_order_relaxed) != ticket) return false;  // next sample
            std::memcpy(&values_, words.w, sizeof values_);
            ticket_ = ticket;
            return true;
        }
        // A newer set has been published (or is being written) than the one
        // taken: one load and one comparison.
        bool newSetWaiting() const {
            return exchange_.latest_.load(std::memory_order_acquire) != ticket_;
        }
        // The same question, asked through what it needs alone: small enough
        // for a sample loop to keep in registers, where the reader with its
        // whole set stays in memory. Valid until the next refresh.
        struct Watch {
            const std::atomic<std::uint32_t>* latest;
            std::uint32_t ticket;
            bool newSetWaiting() const { return latest->load(std::memory_order_acquire) != ticket; }
        };
        Watch watch() const { return {&exchange_.latest_, ticket_}; }
        const Set& values() const { return values_; }
        Taken taken() const { return {values_, ticket_}; }

    private:
        const SetExchange& exchange_;
        Set values_;
        std::uint32_t ticket_;
    };

private:
    static_assert(std::is_trivially_copyable<Set>::value, "copied word by word");
    static constexpr std::uint32_t kBeingWritten = 0;
    static constexpr std::uint32_t kSlots = 8;
    static constexpr std::size_t kWords = (sizeof(Set) + 3) / 4;
    struct Words {
        std::uint32_t w[kWords];
    };
    // A slot per cache line (or two): a writer filling one slot does not
    // slow the audio thread's reading of another.
    static constexpr std::size_t kLine = 64;
    struct alignas(kLine) Slot {
        std::atomic<std::uint32_t> words[kWords] = {};
        std::atomic<std::uint32_t> ticket{kBeingWritten};
    };
    static_assert(std::atomic<std::uint32_t>::is_always_lock_free, "must stay a plain machine move");
    Slot slots_[kSlots];
    alignas(kLine) std::atomic<std::uint32_t> latest_{kBeingWritten};
    alignas(kLine) std::atomic<std::uint32_t> next_{kBeingWritten};
};

// The sample loop's coefficients.
using CoefficientExchange = SetExchange<LoopCoefficients>;
