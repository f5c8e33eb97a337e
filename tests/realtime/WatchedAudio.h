// The stereo audio a watched host's audio thread processes, made before
// that thread starts so that its first call into the plug-in is its first
// call at all: two tones with overtones, different on each channel, and
// the output written beside them; and whether the effect worked on them.
#pragma once

#include <cmath>
#include <cstddef>
#include <vector>

struct WatchedAudio {
    static constexpr int kFrames = 4096;
    std::vector<float> in[2], out[2];

    WatchedAudio() {
        for (int c = 0; c < 2; ++c) {
            in[c].resize(kFrames);
            out[c].resize(kFrames);
        }
        for (int i = 0; i < kFrames; ++i) {
            in[0][i] = static_cast<float>(0.5 * std::sin(0.05 * i) + 0.1 * std::sin(1.9 * i));
            in[1][i] = static_cast<float>(0.5 * std::cos(0.07 * i) - 0.1 * std::sin(2.3 * i));
        }
    }

    // Whether the first `frames` frames of the first `channels` channels
    // came out other than they went in: a plug-in that skipped its work
    // would pass the watch, not this.
    bool moved(std::size_t channels, std::size_t frames) const {
        double moved = 0.0;
        for (std::size_t c = 0; c < channels; ++c)
            for (std::size_t i = 0; i < frames; ++i) moved += std::fabs(out[c][i] - in[c][i]);
        return moved > 0.0;
    }
};
