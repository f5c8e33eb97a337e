// Everything a Dav instance knows, in one record. Fields that the host may
// write from its parameter thread while the audio thread reads them are
// Relaxed or go through the exchange; the filter and envelope state belongs
// to the audio thread alone.
#pragma once

#include "effect/CoefficientExchange.h"
#include "effect/Coefficients.h"
#include "effect/FilterStage.h"
#include "effect/ParameterUnits.h"
#include "effect/RateTables.h"
#include "effect/Relaxed.h"
#include "effect/SectionPairs.h"

// Stages that pass their input, no noise: what runs before the first set.
constexpr LoopCoefficients kNoCoefficients{0.0f, design::kStageGain, design::kStageDamping, 0.0f};
constexpr FreqDesign kNoDesign{0.0f, 0.0f, 0.0, 0.0, kNoCoefficients};

// An envelope with nothing yet to follow.
constexpr float kEnvelopeAtRest = 1.0e-7f;

struct DavState {
    Relaxed<float> freqParam{0.0f};        // normalised FREQ, as the host sent it
    Relaxed<float> freqHz;                 // the corner FREQ shows, in Hz
    Relaxed<float> baseSampleRate;         // the rate every coefficient is computed for
    Relaxed<float> attackCoef;             // share of the gap closed per sample while rising
    Relaxed<float> releaseCoef;            // decay factor per sample while falling
    float ditherSample = 0.0f;
    FilterStage sigA{};                    // input path, first stage
    FilterStage noiseA{};                  // noise path, first stage
    FilterStage sigB{};                    // input path, second stage
    FilterStage noiseB{};                  // noise path, second stage
    float rectL = 0.0f, rectR = 0.0f;
    float envL = kEnvelopeAtRest, envR = kEnvelopeAtRest;  // envelope followers
    Relaxed<float> amountGain;             // linear AMOUNT gain, shown in dB
    Relaxed<float> amountParam{0.0f};      // normalised AMOUNT, as the host sent it
    float noiseL = 0.0f, noiseR = 0.0f;
    Relaxed<float> freqCompensation;       // noise gain falls as FREQ rises
    float dryL = 0.0f, dryR = 0.0f;
    SectionPairsState bandLimit;  // the band limit's, above 44.1 kHz
    std::uint32_t innovationPhase = 0;  // where the noise is between new values, above 44.1 kHz
    // Above 44.1 kHz the dither holds from one new noise value to the next:
    // the generator state before that value's draws, once there is one.
    std::uint32_t heldDraw = 0;
    bool drawHeld = false;
    // The squared high band that drives the envelope, summed over the last
    // call's frames, left and right, when meterHighBand is set: a meter's
    // source, which a face without that meter does not pay for.
    double highBandSquares[2] = {};
    bool meterHighBand = false;
    // What the rate decides, worked out when it is set, for FREQ to build on.
    RateTables rates;
    // What FREQ and the rate last derived, for AMOUNT to add its gain to.
    SetExchange<FreqDesign> design{kNoDesign};
    // Tuning, input gain and damping of all four stages and the noise gain,
    // published as one set.
    CoefficientExchange coefficients{kNoCoefficients};
    CoefficientExchange::Taken taken{kNoCoefficients, 0};  // the audio thread's
    char programName[40] = {};  // the VST 2.x face names its program at construction

    LoopCoefficients loop() const { return coefficients.latest(); }
};
