// libebur128's measures of a whole interleaved signal: the reference
// dav-render's own meters are held to.
#pragma once

#include <ebur128.h>

#include <algorithm>
#include <vector>

// Integrated loudness in LUFS (-inf for silence).
inline double referenceLufs(const std::vector<float>& s, int channels, int rate) {
    ebur128_state* st = ebur128_init(static_cast<unsigned>(channels), static_cast<unsigned long>(rate), EBUR128_MODE_I);
    ebur128_add_frames_float(st, s.data(), s.size() / static_cast<std::size_t>(channels));
    double lufs = 0;
    ebur128_loudness_global(st, &lufs);
    ebur128_destroy(&st);
    return lufs;
}

// The largest true peak over the channels, linear, with 64 frames of
// silence after the end to let the interpolator's last outputs through.
inline double referenceTruePeak(std::vector<float> s, int channels, int rate) {
    ebur128_state* st =
        ebur128_init(static_cast<unsigned>(channels), static_cast<unsigned long>(rate), EBUR128_MODE_TRUE_PEAK);
    s.insert(s.end(), 64 * static_cast<std::size_t>(channels), 0.0f);
    ebur128_add_frames_float(st, s.data(), s.size() / static_cast<std::size_t>(channels));
    double peak = 0;
    for (int c = 0; c < channels; ++c) {
        double v = 0;
        ebur128_true_peak(st, static_cast<unsigned>(c), &v);
        peak = std::max(peak, v);
    }
    ebur128_destroy(&st);
    return peak;
}
