// Integrated loudness (EBU R 128 / ITU-R BS.1770) of interleaved audio, as
// libebur128 measures it, to the bit where no block falls under the
// relative gate: its K-weighting filter in its order of operations, its
// channel weights, its 400 ms blocks every 100 ms summed in its order, and
// its two gates. Ours, not libebur128's, because libebur128 costs more a
// frame than Dav does and keeps every block of the file, so its memory
// grows with the length; this one measures several signals of one layout
// at once, two channels an operation, their filters' chains side by side,
// and keeps a fixed table of levels for the relative gate. The tests hold
// it to libebur128 (LoudnessTest).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class Loudness {
public:
    // Below 8 kHz libebur128 fails or misleads, and so the report says n/a.
    static constexpr int kLowestRate = 8000;
    // `signals` signals of `channels` channels at `sampleRate`.
    Loudness(int channels, int sampleRate, int signals = 1);
    // The next frames of each signal, interleaved: signals[k] for signal k.
    void add(const float* const* signals, std::size_t frames);
    void add(const float* interleaved, std::size_t frames) { add(&interleaved, frames); }
    // Integrated loudness of a signal in LUFS, or NaN where it means
    // nothing: below kLowestRate, beyond 64 channels, for silence or audio
    // too short to gate.
    double lufs(int signal = 0) const;

    // Two channels of one signal, filtered side by side.
    struct Lane {
        int signal, first, second;  // channel indices; second -1 for none
        double state[4][2];         // the filter's, newest first
        std::vector<double> filtered;  // the last 400 ms, two values a frame, where libebur128 keeps them
    };

private:
    void endSegment();

    bool active_ = false;
    int channels_ = 0, signals_ = 0;
    std::size_t segmentFrames_ = 0, blockFrames_ = 0, at_ = 0;  // at_: the next frame's place in a lane's 400 ms
    std::int64_t segments_ = 0;
    double b_[5] = {}, a_[5] = {};
    std::vector<Lane> lanes_;
    std::vector<double> weights_;  // per channel
    // Per signal: the blocks above the absolute gate, their energies summed
    // in order (as libebur128 sums them for the relative gate), their count
    // and the lowest; and by level, in steps fine enough that the relative
    // gate's step through them moves the result by far less than the
    // report shows, each step's count and energies, for when some blocks
    // fall under the relative gate.
    struct Gates {
        double sum = 0.0, lowest = 0.0;
        std::uint64_t count = 0;
        std::vector<std::uint32_t> counts;
        std::vector<double> energies;
    };
    std::vector<Gates> gates_;
};
