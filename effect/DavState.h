// Everything a Dav instance knows, in one record. Fields that the host may
// write from its parameter thread while the audio thread reads them are
// Relaxed; the filter and envelope state belongs to the audio thread alone.
#pragma once

#include "effect/FilterStage.h"
#include "effect/Relaxed.h"

struct DavState {
    Relaxed<float> freqParam{0.0f};        // normalised FREQ, as the host sent it
    Relaxed<float> freqHz;                 // filter corner in Hz
    float inputGain = 0.7f;                // on each stage's input
    float damping = 0.7f;                  // on each stage's band feedback
    Relaxed<float> baseSampleRate;         // the rate every coefficient is computed for
    Relaxed<float> freqCoef;               // shared by all four stages
    Relaxed<float> attackCoef;             // share of the gap closed per sample while rising
    Relaxed<float> releaseCoef;            // decay factor per sample while falling
    float ditherSample = 0.0f;
    FilterStage sigA{};                    // input path, first stage
    FilterStage noiseA{};                  // noise path, first stage
    FilterStage sigB{};                    // input path, second stage
    FilterStage noiseB{};                  // noise path, second stage
    float rectL = 0.0f, rectR = 0.0f;
    float envL = 1.0e-7f, envR = 1.0e-7f;  // envelope followers
    Relaxed<float> amountGain;             // linear AMOUNT gain, shown in dB
    Relaxed<float> amountParam{0.0f};      // normalised AMOUNT, as the host sent it
    float noiseL = 0.0f, noiseR = 0.0f;
    Relaxed<float> freqCompensation;       // noise gain falls as FREQ rises
    float dryL = 0.0f, dryR = 0.0f;
    Relaxed<float> noiseGain;              // overall gain of the shaped noise
    char programName[40] = "Fizzcrest";
};
