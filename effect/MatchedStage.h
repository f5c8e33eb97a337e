// One filter stage tuned at any sample rate to sound as the same corner does
// at 44.1 kHz. There the stages, tuned at 11 to 18 % of the rate, keep
// rising above the corner in a shelf that is part of Dav's sound; a plain
// retuning loses it at higher rates and rings at lower ones. The derivation
// is in docs/matched-stages.md.
#pragma once

struct MatchedStage {
    double freqCoef;  // the stage's tuning
    double damping;   // its band feedback
    double gain;      // the input gain that gives the matched level
};

// The stage whose magnitude response from 1 kHz to min(20 kHz, 0.45 x rate)
// matches that of the 44.1 kHz stage for `cornerHz` (tuning 2 sin(pi f/44100)
// with the single-precision pi, input gain and damping 0.7). False where no
// stable stage of this form matches, or for a meaningless corner or rate.
// Uses + - x / and square roots only, so every platform gets the same bits.
// Constant time, no allocation: safe on a host's audio thread.
bool matchStage(double cornerHz, double rate, MatchedStage& out);
