// Small deterministic test signals and helpers shared by the tests.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "support/FloatBits.h"

struct StereoBuffer {
    std::vector<float> left, right;
    explicit StereoBuffer(std::size_t frames = 0, float fill = 0.0f)
        : left(frames, fill), right(frames, fill) {}
    std::size_t frames() const { return left.size(); }
    // Channel pointer arrays as a host passes them, starting at `offset`.
    float** channels(std::size_t offset = 0) {
        pointers_[0] = left.data() + offset;
        pointers_[1] = right.data() + offset;
        return pointers_;
    }

private:
    float* pointers_[2] = {nullptr, nullptr};
};

// A mix of tones and decaying bursts, different on each channel, with a
// peak near `level`. Deterministic for a given seed.
StereoBuffer musicLike(std::size_t frames, float level = 0.5f, std::uint32_t seed = 7);

// Runs `work` on a fresh thread, whose noise generator starts at 1.
void inFreshThread(const std::function<void()>& work);
