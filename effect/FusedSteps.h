// The filter stages' multiply-adds fused, for processors that have fused
// multiply-add. The same bits as the separate steps: every product in a
// stage's update is of two floats (a coefficient and a value already
// rounded to float), which double holds exactly, so rounding once after the
// add is exactly rounding the exact product (a no-op) and then the sum.
// Nothing else in the loop may fuse: the band limit runs in float, where a
// product of two floats is not exact, and the envelope and the output
// multiply a double by a float.
#pragma once

#include "effect/SampleLoopBody.h"

#if defined(__SSE2__)
#include <immintrin.h>
#else
#include <cmath>
#endif

namespace {

#if defined(__SSE2__)
inline StereoLanes timesPlus(StereoLanes a, StereoLanes b, StereoLanes c) { return {_mm_fmadd_pd(a.v, b.v, c.v)}; }
inline StereoLanes timesMinus(StereoLanes a, StereoLanes b, StereoLanes c) { return {_mm_fmsub_pd(a.v, b.v, c.v)}; }
inline StereoLanes minusTimes(StereoLanes a, StereoLanes b, StereoLanes c) { return {_mm_fnmadd_pd(a.v, b.v, c.v)}; }
#else
inline StereoLanes timesPlus(StereoLanes a, StereoLanes b, StereoLanes c) {
    return {std::fma(a.l, b.l, c.l), std::fma(a.r, b.r, c.r)};
}
inline StereoLanes timesMinus(StereoLanes a, StereoLanes b, StereoLanes c) {
    return {std::fma(a.l, b.l, -c.l), std::fma(a.r, b.r, -c.r)};
}
inline StereoLanes minusTimes(StereoLanes a, StereoLanes b, StereoLanes c) {
    return {std::fma(-a.l, b.l, c.l), std::fma(-a.r, b.r, c.r)};
}
#endif

struct FusedSteps {
    static FourLanes plusProduct(FourLanes sum, StereoLanes k, FourLanes x) {
        return {timesPlus(k, x.signal, sum.signal), timesPlus(k, x.noise, sum.noise)};
    }
    static FourLanes productMinus(StereoLanes k, FourLanes x, FourLanes minus) {
        return {timesMinus(k, x.signal, minus.signal), timesMinus(k, x.noise, minus.noise)};
    }
    static FourLanes minusProduct(FourLanes from, StereoLanes k, FourLanes x) {
        return {minusTimes(k, x.signal, from.signal), minusTimes(k, x.noise, from.noise)};
    }
};

}  // namespace
