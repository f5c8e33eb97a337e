#include "effect/BandLimit.h"

#include "effect/ParameterUnits.h"
#include "effect/PortableSine.h"

namespace {

// Where the 44.1 kHz air ends, at full level up to there: half of 44.1 kHz.
// The band limit's power falls to half there, as the edge of a brick wall
// would look to it: with its passband edge at 22 kHz instead, the air it let
// through above (at 768 kHz down only 11 dB at 23 kHz, 28 dB at 24 kHz)
// made the air's true peak on full-scale white noise 0.3 to 0.45 dB higher
// than a brick wall at 22.05 kHz leaves it.
constexpr double kCrossoverHz = design::kRate / 2.0;

// The analogue prototype, passband edge at 1 rad/s: the elliptic low-pass of
// order 8 with 0.1 dB of passband ripple and 55 dB of stopband attenuation
// (stopband from 1.13986), its poles and zeros by Landen's transformation
// (docs/matched-stages.md). Each pole pair -sigma +- i omega goes with the
// zero pair +- i zero nearest it.
struct PrototypeSection {
    double sigma, omega, zero;
};
// Its gain at 0 Hz, the bottom of the ripple (-0.1 dB): the passband lies
// between that and 1.
constexpr double kPrototypeGainAtZero = 0.98855309465693886;
// Where its power is half (-3.0103 dB), just above the passband edge: found
// by bisection on its magnitude from the poles and zeros below.
constexpr double kPrototypeHalfPower = 1.0220237752851087;
constexpr PrototypeSection kPrototype[kBandLimitSections] = {
    {0.026699718300015843, 1.0158823031304711, 1.1499890580245453},
    {0.10472794241425051, 0.95446695969251361, 1.2532683823041408},
    {0.25480031770059114, 0.76518079130178551, 1.6528524495286478},
    {0.44288487847055757, 0.31857857028674308, 4.2493722406833001},
};

}  // namespace

bool designBandLimit(double rate, BandLimit& out) {
    if (!(rate > design::kRate && rate <= kHighestAirRate)) return false;
    // The bilinear transform, prewarped so that the prototype's half power
    // lands on 22.05 kHz: s = (z - 1) / (K (z + 1)) with
    // K = tan(pi 22.05 kHz / rate) / kPrototypeHalfPower.
    const double angle = portable::kPi * kCrossoverHz / rate;  // below pi/2
    const double k = portable::sine(angle) / portable::sine(0.5 * portable::kPi - angle) / kPrototypeHalfPower;
    double gainAtZero = 1.0;
    for (int i = 0; i < kBandLimitSections; ++i) {
        const PrototypeSection& p = kPrototype[i];
        // The pole s = -sigma + i omega goes to z = (1 + K s) / (1 - K s).
        const double a = -k * p.sigma, b = k * p.omega;
        const double d = (1.0 - a) * (1.0 - a) + b * b;
        // The zero s = i zero goes to a point on the unit circle.
        const double kz2 = k * k * p.zero * p.zero;
        BandLimitSection& s = out.sections[i];
        s.a1 = -2.0 * (1.0 - a * a - b * b) / d;
        s.a2 = ((1.0 + a) * (1.0 + a) + b * b) / d;
        s.c = -2.0 * (1.0 - kz2) / (1.0 + kz2);
        s.cMinusA1 = s.c - s.a1;
        // 1 - a2 = ((1 - a)^2 - (1 + a)^2) / D, without the cancellation.
        s.oneMinusA2 = -4.0 * a / d;
        // At z = 1: (2 + c) / (1 + a1 + a2), written without the
        // cancellation of those sums at high rates.
        gainAtZero *= p.zero * p.zero * d / ((1.0 + kz2) * (p.sigma * p.sigma + p.omega * p.omega));
    }
    out.gain = kPrototypeGainAtZero / gainAtZero;
    return true;
}
