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

// The fit's frequencies: spread evenly in octaves from 1 kHz to
// min(20 kHz, 0.45 x rate), 2^kMatchIntervalsLog2 intervals.
constexpr int kMatchIntervalsLog2 = 5;
constexpr int kMatchPoints = (1 << kMatchIntervalsLog2) + 1;

// What the fit takes from the rate alone, worked out once per rate: at
// each frequency, s = 1 - cos w at the rate and at 44.1 kHz, and the ratio
// of their squares.
struct MatchGrid {
    bool valid = false;  // false for a meaningless rate
    double sTop;         // s at the highest frequency, which scales the others
    struct Point {
        double sReference;  // s at 44.1 kHz
        double t;           // s at the rate, over sTop
        double weight;      // g^2 sReference^2 / s^2, with the 44.1 kHz stage's gain g
    } points[kMatchPoints];
};
MatchGrid matchGrid(double rate);

// The stage whose magnitude response over the grid's frequencies matches
// that of the 44.1 kHz stage for `cornerHz` (tuning 2 sin(pi f/44100) with
// the single-precision pi, input gain and damping 0.7). False where no
// stable stage of this form matches, or for a meaningless corner or rate.
// Uses + - x / and square roots only, so every platform gets the same bits.
// Constant time, no allocation: safe on a host's audio thread.
bool matchStage(double cornerHz, const MatchGrid& grid, MatchedStage& out);
// The same, the grid made for this one call.
bool matchStage(double cornerHz, double rate, MatchedStage& out);

// FREQ 0 to 1 sets corners from 5000 to 8000 Hz. At each rate the stages
// matched at every 25 Hz of that range are worked out once (a table), and
// a corner between two of them takes their tuning, damping and gain
// interpolated linearly: over 1 to 20 kHz within 0.002 dB of the stage
// fitted for that corner itself, at every rate.
namespace stagetable {

constexpr double kLowestHz = 5000.0, kHighestHz = 8000.0, kStepHz = 25.0;
constexpr int kCorners = 121;
static_assert(kLowestHz + (kCorners - 1) * kStepHz == kHighestHz, "the table spans FREQ 0 to 1");

inline double cornerAt(int k) { return kLowestHz + k * kStepHz; }

// The table's corner at or below `cornerHz` and how far beyond it, as a
// fraction of a step (0 on a corner of the table); false outside the table.
inline bool place(double cornerHz, int& k, double& fraction) {
    if (!(cornerHz >= kLowestHz && cornerHz <= kHighestHz)) return false;
    k = static_cast<int>((cornerHz - kLowestHz) / kStepHz);
    if (k > kCorners - 1) k = kCorners - 1;
    fraction = (cornerHz - cornerAt(k)) / kStepHz;
    return true;
}

// Between the stages of two neighbouring corners.
inline MatchedStage between(const MatchedStage& below, const MatchedStage& above, double fraction) {
    return {below.freqCoef + fraction * (above.freqCoef - below.freqCoef),
            below.damping + fraction * (above.damping - below.damping),
            below.gain + fraction * (above.gain - below.gain)};
}

}  // namespace stagetable
