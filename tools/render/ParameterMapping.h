// Dav's two parameters between the units it shows and the normalised values
// a host sends. Kept free of every library but the standard one, so that any
// face of the plug-in (a file tool, another plug-in format) maps alike.
#pragma once

#include <cmath>

namespace dav_mapping {

constexpr double kFreqLowHz = 5000.0, kFreqSpanHz = 3000.0;
constexpr double kAmountFullGain = 0.1;  // AMOUNT 1 is -20 dB
constexpr double kAmountLoudestDb = -20.0;

// The corner the plug-in computes for a FREQ value, as the float it stores.
inline float freqHzOf(float normalised) {
    return static_cast<float>(kFreqSpanHz * normalised + kFreqLowHz);
}

// A FREQ value the plug-in shows as `hz`: it shows whole hertz, truncated,
// so step up from the nearest value to the first that reaches `hz`.
inline float freqValueForHz(double hz) {
    float value = static_cast<float>((hz - kFreqLowHz) / kFreqSpanHz);
    while (freqHzOf(value) < static_cast<float>(hz)) value = std::nextafter(value, 2.0f);
    return value;
}

// The AMOUNT value for a noise gain in dB (at most -20 dB; -inf is off).
inline float amountValueForDb(double db) {
    const double value = std::pow(10.0, db / 20.0) / kAmountFullGain;
    return static_cast<float>(value > 1.0 ? 1.0 : value);
}

}  // namespace dav_mapping
