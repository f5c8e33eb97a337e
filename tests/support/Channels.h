// A run's audio as the host tests hold it, a vector per channel, and the
// comparisons they make of two runs: bit for bit, naming the first sample
// that differs.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "support/Signals.h"

using Channels = std::vector<std::vector<float>>;

inline Channels stereo(const StereoBuffer& b) { return {b.left, b.right}; }

// Half a second of music-like stereo at `rate`.
inline Channels music(int rate) { return stereo(musicLike(static_cast<std::size_t>(rate / 2), 0.7f)); }

inline std::string exactly(float x) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", x);
    return text;
}

// The first sample at which two runs differ in their bits, as "channel c
// frame n", or empty when they are the same length and bit for bit equal.
inline std::string firstDifference(const Channels& a, const Channels& b) {
    if (a.size() != b.size()) return "channel counts " + std::to_string(a.size()) + " and " + std::to_string(b.size());
    for (std::size_t c = 0; c < a.size(); ++c) {
        if (a[c].size() != b[c].size())
            return "channel " + std::to_string(c) + " lengths " + std::to_string(a[c].size()) + " and " +
                   std::to_string(b[c].size());
        for (std::size_t n = 0; n < a[c].size(); ++n)
            if (bitsOf(a[c][n]) != bitsOf(b[c][n]))
                return "channel " + std::to_string(c) + " frame " + std::to_string(n) + ": " + exactly(a[c][n]) +
                       " and " + exactly(b[c][n]);
    }
    return {};
}
