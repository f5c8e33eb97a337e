// Everything the two knobs and the sample rate decide, derived in one place.
#pragma once

#include <cstdint>

#include "effect/BandLimit.h"

// What the sample loop reads at every sample. They change together: a
// sample must never run with the tuning of one setting and the damping or
// gains of another (see CoefficientExchange.h).
struct LoopCoefficients {
    float freqCoef;   // tuning of all four stages
    float inputGain;  // input gain of all four stages
    float damping;    // band feedback of all four stages
    float noiseGain;  // gain of the shaped noise
    // Above 44.1 kHz the air passes the band limit (BandLimit.h); its gain
    // at 0 Hz is in noiseGain.
    std::uint32_t bandLimited = 0;
    // The noise's new values per sample there, 44100 / rate, in units of 2^-32.
    std::uint32_t innovationStep = 0;
    BandLimitSection bandLimit[kBandLimitSections] = {};
};

struct Coefficients {
    float freqHz;            // the corner FREQ shows
    float amountGain;        // the linear AMOUNT gain, shown in dB
    float freqCompensation;  // the noise gain falls as FREQ rises
    LoopCoefficients loop;
};

// What FREQ and the rate decide, which is everything but AMOUNT's share of
// the noise gain. Deriving it may fit the stages; adding an AMOUNT to it
// (withAmount) is a few multiplications, so AMOUNT costs the same at every
// rate.
struct FreqDesign {
    float freqHz;            // the corner FREQ shows
    float freqCompensation;  // the noise gain falls as FREQ rises
    double compensation;     // the one the noise gain takes (held for FREQ far out)
    double airScale;         // the rest of the noise gain; 0: no air
    LoopCoefficients loop;   // its noise gain still 0
};

// For parameters as the host sent them (never clamped: any float, NaN
// included) and a positive, finite rate. At other rates than 44.1 kHz the
// stages are matched to the 44.1 kHz response (MatchedStage.h), and the
// noise gain makes up for the white noise's density, which falls as the
// rate rises; above 44.1 kHz the air is band-limited to where 44.1 kHz ends
// it. Where the corner nears half the rate the air fades out, and from there
// on (and above kHighestAirRate) the noise gain is exactly 0: the output is
// then the same, bit for bit, as with AMOUNT off. So it is for an AMOUNT whose
// gain is not finite (NaN or an infinity), though amountGain keeps it.
Coefficients deriveCoefficients(float freqParam, float amountParam, float sampleRate);

// The two halves of deriveCoefficients: the first for FREQ and the rate, the
// others for AMOUNT.
FreqDesign deriveFreqDesign(float freqParam, float sampleRate);
float amountGainOf(float amountParam);
LoopCoefficients withAmount(const FreqDesign& design, float amountGain);

// The envelope's per-sample rise and fall, for the same times in seconds at
// every rate.
float attackFor(float sampleRate);
float releaseFor(float sampleRate);
