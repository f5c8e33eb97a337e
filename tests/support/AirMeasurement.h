// What a listener hears Dav add, measured the same way at any sample rate:
// test signals band-limited to 20 kHz, and the added air (output minus
// input) in third-octave bands. Shared by the sample-rate test and the
// measurement under bench/.
#pragma once

#include <cstdint>
#include <vector>

class PluginInstance;

namespace air {

// Pink noise from 20 Hz to 20 kHz at -20 dBFS RMS: every bin has its exact
// pink magnitude and a random phase, so its level in any band is the same at
// every rate.
std::vector<float> pinkNoise(double rate, double seconds, std::uint32_t seed);

// Eighth-note hats, a snare on two and four and a kick on one and three, at
// 120 beats per minute, band-limited to 20 kHz.
std::vector<float> drumLoop(double rate, double seconds, std::uint32_t seed);

struct Band {
    double centreHz;
    double levelDb;  // mean power in the band, in dB relative to 1
};

// Third-octave bands (centres 1 kHz x 2^(k/3)) whose centres lie in [fromHz, toHz].
std::vector<Band> thirdOctaveLevels(const std::vector<float>& signal, double rate, double fromHz,
                                    double toHz);

// Mean power per sample.
double power(const std::vector<float>& signal);

struct Render {
    std::vector<float> left, right;  // output minus input, per channel
};

// Runs `input` on both channels of a fresh instance at `rate` with the given
// FREQ and AMOUNT (in blocks of 512 frames) and returns what it added.
Render addedAir(PluginInstance& dav, double rate, float freq, float amount,
                const std::vector<float>& input);

// The added air of both channels in third-octave bands from the corner that
// FREQ shows up to 20 kHz, averaged over the channels.
std::vector<Band> airBands(const Render& air, double rate, float freq);

}  // namespace air
