// The linear congruential source of dither and noise. Its state belongs to
// the calling thread, not to an instance: every instance processed on one
// thread draws from that thread's single sequence, which starts at 1.
// Reading and storing it never allocates or locks, even on a thread's first
// call into a module loaded at run time (docs/architecture.md).
#pragma once

#include <cstdint>

class NoiseGenerator {
public:
    static constexpr std::uint32_t kMultiplier = 22695477u;
    static constexpr std::uint32_t kIncrement = 1u;

    // The calling thread's state: read once at a block's start, stored back
    // at its end.
    static std::uint32_t threadState();
    static void storeThreadState(std::uint32_t state);

    // One draw: advances the state and returns bits 16 to 30, 0 to 32767.
    static std::uint32_t draw(std::uint32_t& state) {
        state = state * kMultiplier + kIncrement;
        return valueOf(state);
    }
    static std::uint32_t valueOf(std::uint32_t state) { return (state >> 16) & 0x7FFFu; }
};
