// The one declaration of Dav's two parameters and of its design: their
// names, symbols, units, ranges and defaults, the mappings between the units
// a user thinks in and the normalised values the effect stores, and the
// original design's constants. Every face and the tool take them from here
// (the LV2 bundle's Turtle too, generated when CMake configures, which reads
// the `constexpr double` lines below: keep each a plain number or another
// such name), so the same setting gives the same parameter bits everywhere.
#pragma once

#include <cmath>
#include <cstdint>

namespace units {

constexpr double kFreqLowHz = 5000.0, kFreqHighHz = 8000.0, kFreqSpanHz = kFreqHighHz - kFreqLowHz;
constexpr double kAmountFullGain = 0.1;  // AMOUNT 1 is -20 dB
constexpr double kAmountLoudestDb = -20.0;
// The bottom of a level control: it and anything below is off.
constexpr double kAmountOffDb = -70.0;
// Where a fresh instance stands: the lowest corner, the air off.
constexpr double kFreqDefaultHz = kFreqLowHz, kAmountDefaultDb = kAmountOffDb;
// The LV2 face's meters, in dBFS: silence reads the floor, and no reading
// goes past the ceiling.
constexpr double kMeterFloorDb = -90.0, kMeterCeilingDb = 10.0;

// How every face names a parameter and where it stands: the VST 2.x module
// shows name and label; the LV2 port and dav-render's option take symbol,
// and values in unit from lowest to highest.
struct ParameterInfo {
    std::int32_t index;  // in the VST 2.x module and the effect core
    const char* name;
    const char* label;
    const char* symbol;
    const char* unit;
    double lowest, highest, fallback;
};
inline constexpr ParameterInfo kFreq{0, " FREQ ", " Hz ", "freq", "Hz", kFreqLowHz, kFreqHighHz, kFreqDefaultHz};
inline constexpr ParameterInfo kAmount{1, "AMOUNT", " dB ", "amount", "dB", kAmountOffDb, kAmountLoudestDb,
                                       kAmountDefaultDb};
inline constexpr std::int32_t kParameterCount = 2;

}  // namespace units

// The original design, at the rate it was made for: there the coefficients
// are these, bit for bit, and every other rate is matched to its response.
namespace design {

constexpr float kRate = 44100.0f;
constexpr float kPi = 3.14159f;  // the tuning's pi: single precision, not the full pi
constexpr float kStageGain = 0.7f, kStageDamping = 0.7f;  // of all four filter stages
// The envelope per sample at kRate: rising, it closes 35 % of the gap;
// falling, it keeps 0.99965 of itself.
constexpr double kAttackKept = 0.65, kReleaseKept = 0.99965;
// The noise gain falls as FREQ rises: 1.5 at its bottom, 1 at its top.
constexpr double kCompensationAtLowest = 1.5, kCompensationFall = 0.5;
// The generator's values, 0 to 32767, become the dither added to the input
// and the noise: value x kGeneratorScale x scale - offset, in double.
// kGeneratorScale is the double nearest 1/32767, written out: dither within
// +-1e-10, noise within +-1.
constexpr double kGeneratorScale = 3.0518509475997192e-05;
constexpr double kDitherScale = 2.0e-10, kDitherOffset = 1.0e-10;
constexpr double kNoiseScale = 2.0, kNoiseOffset = 1.0;

}  // namespace design

namespace units {

// The corner a FREQ value names before the effect rounds it, and as the
// float it stores.
inline double freqHzExactOf(float normalised) { return kFreqSpanHz * normalised + kFreqLowHz; }
inline float freqHzOf(float normalised) { return static_cast<float>(freqHzExactOf(normalised)); }

// The FREQ value that shows as `hz`: the display is whole hertz, truncated,
// so step up from the nearest value to the first that reaches `hz`. The
// nearest value lies within half a step of the exact one, so one step up
// reaches any `hz` a float can hold; the steps are counted all the same, as
// `hz` may come from a host (and past the float range nothing reaches it).
inline float freqValueForHz(double hz) {
    constexpr int kMostSteps = 4;
    const float target = static_cast<float>(hz);
    float value = static_cast<float>((hz - kFreqLowHz) / kFreqSpanHz);
    for (int step = 0; step < kMostSteps && freqHzOf(value) < target; ++step)
        value = std::nextafter(value, HUGE_VALF);
    return value;
}

// A control held to the range it declares to hosts, which not every host
// keeps to; NaN, which has no place in it, stands for the default.
inline float controlInRange(float x, double low, double high, double fallback) {
    if (std::isnan(x)) return static_cast<float>(fallback);
    if (x < low) return static_cast<float>(low);
    return x > high ? static_cast<float>(high) : x;
}
inline float freqHzInRange(float hz) { return controlInRange(hz, kFreqLowHz, kFreqHighHz, kFreqDefaultHz); }
inline float amountDbInRange(float db) {
    return controlInRange(db, kAmountOffDb, kAmountLoudestDb, kAmountDefaultDb);
}

// The AMOUNT value for a noise gain in dB: at most -20 dB (AMOUNT 1); at
// -70 dB and below, or NaN, off (AMOUNT 0). The level is taken as the float
// an LV2 control carries, as freqValueForHz takes its hertz, so that a level
// typed as text (-33.3) sounds as the same level set in any host.
inline float amountValueForDb(double db) {
    // Off first, and anything over 0 dB is full anyway: the double is then
    // one a float holds (a larger one would not convert).
    if (!(db > kAmountOffDb)) return 0.0f;
    const double level = static_cast<float>(db < 0.0 ? db : 0.0);
    if (!(level > kAmountOffDb)) return 0.0f;
    const double value = std::pow(10.0, level / 20.0) / kAmountFullGain;
    return static_cast<float>(value > 1.0 ? 1.0 : value);
}

}  // namespace units
