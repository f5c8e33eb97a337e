// The low-pass that ends the added air where 44.1 kHz ends it. At 44.1 kHz
// the air stops at half the rate, 22.05 kHz; at higher rates the matched
// stages' shelf would go on rising to their own half rate, all of it
// inaudible but all of it headroom and loudness to a meter. So at every rate
// above 44.1 kHz the air (after the envelope's multiply, which spreads it
// upward) passes an eighth-order elliptic low-pass: its power half at
// 22.05 kHz, flat within 0.1 dB to 21.5 kHz, 55 dB down from 24.6 kHz. The
// derivation is in docs/matched-stages.md.
#pragma once

// One second-order section, with its zeros on the unit circle:
// (1 + c/z + 1/z^2) / (1 + a1/z + a2/z^2). It runs as the state update
//   y = x + s1,  s1' = (c - a1) x + s2 - a1 s1,  s2' = (1 - a2) x - a2 s1,
// whose state feeds back through one multiply and one add where the
// transposed direct form's passes through y first: a third less latency
// on the only chain that cannot overlap.
struct BandLimitSection {
    double a1, a2, c;
    double cMinusA1, oneMinusA2;
};

constexpr int kBandLimitSections = 4;

// A section as the sample loop runs it, in float (SectionPairs.h): what the
// coefficient sets carry, at half the size of the double form.
struct LoopSection {
    float a1, a2, cMinusA1, oneMinusA2;
};
inline LoopSection loopSection(const BandLimitSection& s) {
    return {static_cast<float>(s.a1), static_cast<float>(s.a2), static_cast<float>(s.cMinusA1),
            static_cast<float>(s.oneMinusA2)};
}

// Rates above this have no air at all: twice the highest rate hosts run,
// and far below where the sections' arithmetic would lose its precision.
constexpr double kHighestAirRate = 1536000.0;

struct BandLimit {
    BandLimitSection sections[kBandLimitSections];
    double gain;  // makes the cascade's passband lie between -0.1 dB and 1
};

// The low-pass for `rate`, or false at rates that need none (44.1 kHz and
// below, where the air ends at half the rate anyway) or are meaningless.
// Uses + - x /, square roots and the portable sine only, so every platform
// gets the same bits. Constant time, no allocation.
bool designBandLimit(double rate, BandLimit& out);
