#include "effect/BypassAndListen.h"

#include <cstring>

namespace {

// Squares of a - b summed, in sixteen running sums held as four vectors of
// four: the meter then costs a quarter of a nanosecond a frame, where eight
// sums in an array, left to the compiler, cost three times that. The order
// of every addition is written out, so every platform sums alike.
typedef float Float4 __attribute__((vector_size(16)));
constexpr std::uint32_t kLanes = 4, kVectors = 4;

double squaredDifferences(const float* a, const float* b, std::uint32_t n) {
    Float4 sums[kVectors] = {};
    std::uint32_t i = 0;
    for (; i + kLanes * kVectors <= n; i += kLanes * kVectors)
        for (std::uint32_t v = 0; v < kVectors; ++v) {
            Float4 x, y;
            std::memcpy(&x, a + i + kLanes * v, sizeof x);
            std::memcpy(&y, b + i + kLanes * v, sizeof y);
            const Float4 d = x - y;
            sums[v] += d * d;
        }
    double total = 0.0;
    for (; i < n; ++i) {
        const float d = a[i] - b[i];
        total += d * d;
    }
    for (const Float4& sum : sums)
        for (std::uint32_t lane = 0; lane < kLanes; ++lane) total += sum[lane];
    return total;
}

}  // namespace

double BypassAndListen::mix(const float* const dry[kChannels], float* const out[kChannels], std::uint32_t frames,
                            bool meter, int channels) {
    const std::size_t bytes = std::size_t{frames} * sizeof(float);
    if (bypass_.fullyOff()) {
        for (int c = 0; c < channels; ++c) std::memcpy(out[c], dry[c], bytes);
        return 0.0;
    }
    double squares = 0.0;
    if (bypass_.fullyOn()) {
        for (int c = 0; c < channels; ++c) {
            if (meter) squares += squaredDifferences(out[c], dry[c], frames);
            if (listen_)
                for (std::uint32_t i = 0; i < frames; ++i) out[c][i] -= dry[c][i];
        }
        return squares;
    }
    // The ends of the fade are exact, 1 and 0, so that its first and last
    // frames join the processed signal and the input bit for bit.
    for (std::uint32_t i = 0; i < frames; ++i) {
        const float share = bypass_.next();
        for (int c = 0; c < channels; ++c) {
            const float x = dry[c][i], air = out[c][i] - x, wet = listen_ ? air : out[c][i];
            out[c][i] = share == 1.0f ? wet : share == 0.0f ? x : x + share * (wet - x);
            const float added = share * air;
            squares += static_cast<double>(added) * added;
        }
    }
    return squares;
}
