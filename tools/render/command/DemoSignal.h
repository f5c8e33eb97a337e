// The demo's input: about eight seconds of dull stereo music (low-passed
// drums with sharp transients, and a chord), the same on every run.
#pragma once

#include <vector>

struct DemoSignal {
    static constexpr int kSampleRate = 44100;
    std::vector<float> interleaved;  // left, right, left, right, ...
    int frames() const { return static_cast<int>(interleaved.size() / 2); }
};

DemoSignal makeDemoSignal();
