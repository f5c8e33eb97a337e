#include "support/Signals.h"

#include <cmath>
#include <thread>

StereoBuffer musicLike(std::size_t frames, float level, std::uint32_t seed) {
    StereoBuffer b(frames);
    std::uint32_t r = seed;
    double burst = 0.0;
    for (std::size_t i = 0; i < frames; ++i) {
        r = r * 1664525u + 1013904223u;
        const double noise = (static_cast<double>(r >> 8) / 8388608.0) - 1.0;
        if (i % 3000 == 0) burst = 1.0;
        burst *= 0.999;
        const double t = static_cast<double>(i) / 44100.0;
        b.left[i] = static_cast<float>(level * (0.5 * std::sin(2 * M_PI * 220 * t) +
                                                0.3 * burst * noise +
                                                0.2 * std::sin(2 * M_PI * 9000 * t)));
        b.right[i] = static_cast<float>(level * (0.5 * std::sin(2 * M_PI * 330 * t + 1.0) +
                                                 0.3 * burst * -noise +
                                                 0.2 * std::sin(2 * M_PI * 7000 * t)));
    }
    return b;
}

void inFreshThread(const std::function<void()>& work) {
    std::thread thread(work);
    thread.join();
}
