// Dav's two parameters between the units a user thinks in and the
// normalised values the effect stores. Every face that takes units (the LV2
// ports, dav-render's --freq 6500Hz and --amount -26dB) maps through these,
// so the same setting gives the same parameter bits everywhere.
#pragma once

#include <cmath>

namespace units {

constexpr double kFreqLowHz = 5000.0, kFreqHighHz = 8000.0, kFreqSpanHz = 3000.0;
constexpr double kAmountFullGain = 0.1;  // AMOUNT 1 is -20 dB
constexpr double kAmountLoudestDb = -20.0;
// The bottom of a level control: it and anything below is off.
constexpr double kAmountOffDb = -70.0;

// The corner the effect derives from a FREQ value, as the float it stores.
inline float freqHzOf(float normalised) {
    return static_cast<float>(kFreqSpanHz * normalised + kFreqLowHz);
}

// The FREQ value that shows as `hz`: the display is whole hertz, truncated,
// so step up from the nearest value to the first that reaches `hz`.
inline float freqValueForHz(double hz) {
    float value = static_cast<float>((hz - kFreqLowHz) / kFreqSpanHz);
    while (freqHzOf(value) < static_cast<float>(hz)) value = std::nextafter(value, 2.0f);
    return value;
}

// The AMOUNT value for a noise gain in dB: at most -20 dB (AMOUNT 1); at
// -70 dB and below, or NaN, off (AMOUNT 0).
inline float amountValueForDb(double db) {
    if (!(db > kAmountOffDb)) return 0.0f;
    const double value = std::pow(10.0, db / 20.0) / kAmountFullGain;
    return static_cast<float>(value > 1.0 ? 1.0 : value);
}

}  // namespace units
