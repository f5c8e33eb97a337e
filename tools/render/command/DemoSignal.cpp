#include "tools/render/command/DemoSignal.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

// A one-pole low-pass: the "dull" of a dull recording.
struct OnePole {
    double a, y = 0.0;
    OnePole(double cutoffHz, double rate) : a(1.0 - std::exp(-2.0 * M_PI * cutoffHz / rate)) {}
    double operator()(double x) { return y += a * (x - y); }
};

struct Noise {
    std::uint32_t state;
    double operator()() {
        state = state * 1664525u + 1013904223u;
        return static_cast<double>(state >> 8) / 8388608.0 - 1.0;
    }
};

}  // namespace

DemoSignal makeDemoSignal() {
    const double rate = DemoSignal::kSampleRate;
    const int frames = 8 * DemoSignal::kSampleRate;
    const double beat = 0.5;  // 120 beats per minute
    std::vector<double> left(frames), right(frames);
    Noise noise{12345};
    OnePole snareTone(2500, rate), hatTone(3500, rate);
    const double chord[] = {220.0, 261.63, 329.63, 440.0};

    for (int i = 0; i < frames; ++i) {
        const double t = i / rate;
        const double inBeat = std::fmod(t, beat);
        const int beatIndex = static_cast<int>(t / beat);
        const double inEighth = std::fmod(t, beat / 2);

        // Kick on every beat: a falling sine.
        const double kickPhase = 2 * M_PI * (50 * inBeat + 70 * 0.03 * (1 - std::exp(-inBeat / 0.03)));
        const double kick = std::sin(kickPhase) * std::exp(-inBeat / 0.15);
        // Snare on beats two and four, hats on every eighth; both muffled.
        const double n = noise();
        const double snare = (beatIndex % 2 == 1)
                                 ? (snareTone(n) * 1.5 + 0.3 * std::sin(2 * M_PI * 180 * inBeat)) *
                                       std::exp(-inBeat / 0.12)
                                 : snareTone(0.0);
        const double hat = hatTone(noise()) * std::exp(-inEighth / 0.03);
        // A sustained chord of soft saws, slightly detuned between channels.
        double padL = 0, padR = 0;
        for (double f : chord) {
            padL += 2 * std::fmod(f * t, 1.0) - 1;
            padR += 2 * std::fmod(f * 1.003 * t, 1.0) - 1;
        }
        left[i] = 0.6 * kick + 0.5 * snare + 0.35 * hat + 0.05 * padL;
        right[i] = 0.6 * kick + 0.4 * snare + 0.45 * hat + 0.05 * padR;
    }
    // The whole mix through a gentle low-pass, as from an old tape.
    OnePole dullL1(3000, rate), dullL2(3000, rate), dullR1(3000, rate), dullR2(3000, rate);
    double peak = 0;
    for (int i = 0; i < frames; ++i) {
        left[i] = dullL2(dullL1(left[i]));
        right[i] = dullR2(dullR1(right[i]));
        peak = std::max({peak, std::fabs(left[i]), std::fabs(right[i])});
    }
    DemoSignal demo;
    demo.interleaved.resize(2 * static_cast<std::size_t>(frames));
    const double gain = 0.5 / peak;  // peaks at -6 dBFS
    for (int i = 0; i < frames; ++i) {
        demo.interleaved[2 * i] = static_cast<float>(left[i] * gain);
        demo.interleaved[2 * i + 1] = static_cast<float>(right[i] * gain);
    }
    return demo;
}
