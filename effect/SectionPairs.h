// The band limit's four sections (BandLimit.h) as the sample loop runs
// them: in float, two sections at once, one pair of sections in each
// QuadFloats (lanes 0 and 1 left and right of one, 2 and 3 of the other),
// so that a sample takes half the operations of one section after another.
// The first pair holds sections 1 and 3, the second sections 2 and 4. The
// high half runs two samples behind the low, taking section 2's output of
// two samples before, so both halves of a pair update together and the
// band-limited air comes out two samples late. (One sample behind, section
// 2's output would feed the next sample's update at once: a chain through
// both pairs at every sample, longer than any section's own.) Float is the
// precision of the rest of the loop; its rounding stays 100 dB below the
// air at 768 kHz.
#pragma once

#include "effect/BandLimit.h"
#include "effect/QuadFloats.h"

constexpr int kSectionPairs = kBandLimitSections / 2;
static_assert(kSectionPairs == 2, "the sections run as two pairs");

// What the pairs keep from one call to the next, in the instance's record.
struct SectionPairsState {
    float values[kSectionPairs][2][4] = {};  // per pair, its two state values, four lanes each
    float carried[2][4] = {};                // the second pair's last two outputs
};

class SectionPairs {
public:
    SectionPairs() = default;
    SectionPairs(const LoopSection (&sections)[kBandLimitSections], const SectionPairsState& state) {
        for (int k = 0; k < kSectionPairs; ++k) {
            const LoopSection& low = sections[k];
            const LoopSection& high = sections[k + kSectionPairs];
            pairs_[k] = {halves(low.a1, high.a1), halves(low.a2, high.a2), halves(low.cMinusA1, high.cMinusA1),
                         halves(low.oneMinusA2, high.oneMinusA2)};
            state_[k] = {loadQuad(state.values[k][0]), loadQuad(state.values[k][1])};
        }
        beforeLast_ = loadQuad(state.carried[0]);
        last_ = loadQuad(state.carried[1]);
    }

    void storeTo(SectionPairsState& state) const {
        for (int k = 0; k < kSectionPairs; ++k) {
            storeQuad(state.values[k][0], state_[k].s1);
            storeQuad(state.values[k][1], state_[k].s2);
        }
        storeQuad(state.carried[0], beforeLast_);
        storeQuad(state.carried[1], last_);
    }

    // One sample of air in, rounded to float; out, the band-limited air of
    // two samples before.
    StereoLanes step(StereoLanes air) {
        const QuadFloats out1and3 = update(state_[0], joinLow(air, beforeLast_), pairs_[0]);
        const QuadFloats out2and4 = update(state_[1], out1and3, pairs_[1]);
        beforeLast_ = last_, last_ = out2and4;
        return highHalf(out2and4);
    }

private:
    struct Coefficients {
        QuadFloats a1, a2, cMinusA1, oneMinusA2;
    };
    struct State {
        QuadFloats s1, s2;
    };
    // The update of BandLimit.h, for both sections of a pair.
    static QuadFloats update(State& s, QuadFloats x, const Coefficients& k) {
        const QuadFloats s1 = s.s1;
        s.s1 = (k.cMinusA1 * x + s.s2) - k.a1 * s1;
        s.s2 = k.oneMinusA2 * x - k.a2 * s1;
        return x + s1;
    }

    Coefficients pairs_[kSectionPairs];
    State state_[kSectionPairs];
    QuadFloats beforeLast_, last_;  // low halves: section 2's output two samples and one sample before
};
