// What the rate decides for FREQ to build on, kept with the instance: the
// band limit and the noise's scales (RateDesign), the fit's grid, and the
// table of stages matched at the corners FREQ 0 to 1 sets. Worked out when
// the rate is set; a FREQ change then reads a few of its values in place
// and interpolates, where fitting would take a microsecond.
//
// Threading: rebuild (setSampleRate, when no audio runs) may race a FREQ
// change on another thread. Every value is held in atomic words (released
// by the writer, acquired by readers: plain moves on x86), and a sequence
// count, odd while a rebuild is under way, tells a reader whether what it
// read belongs to one rate; if not, the reader derives from the rate on its
// own.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "effect/Coefficients.h"

class RateTables {
public:
    RateTables() = default;
    RateTables(const RateTables&) = delete;
    RateTables& operator=(const RateTables&) = delete;

    // For a positive, finite rate. Rebuilds that race each other take turns.
    void rebuild(float rate);

    // FREQ's design on the newest rate, bit for bit what
    // deriveFreqDesign(freqParam, rate) gives; false (and `out` not to be
    // used) where a rebuild ran meanwhile. Wait-free, allocates nothing.
    bool freqDesign(float freqParam, FreqDesign& out) const;

private:
    struct Contents {
        RateDesign design;
        MatchGrid grid;
        MatchedStage table[stagetable::kCorners];  // NaN where the fit failed
    };
    static_assert(std::is_trivially_copyable<Contents>::value, "kept in words");
    static constexpr std::size_t kWords = (sizeof(Contents) + 3) / 4;

    class TableReader;

    template <typename T>
    T load(std::size_t offset) const {
        std::uint32_t w[(sizeof(T) + 3) / 4];
        for (std::size_t i = 0; i < sizeof w / 4; ++i) w[i] = words_[offset / 4 + i].load(std::memory_order_acquire);
        T out;
        std::memcpy(&out, w, sizeof out);
        return out;
    }

    std::atomic<std::uint32_t> sequence_{0};
    std::atomic<std::uint32_t> words_[kWords] = {};
};
