// Four floats that move through the band limit together: left and right of
// one section in the low half, left and right of another in the high half.
// Every operation is the float operation a scalar would do, lane by lane, so
// every build gives the same bits.
#pragma once

#include "effect/StereoLanes.h"

#if defined(__SSE2__)

struct QuadFloats {
    __m128 v;
};

// low in lanes 0 and 1, high in lanes 2 and 3.
inline QuadFloats halves(float low, float high) { return {_mm_set_ps(high, high, low, low)}; }
inline QuadFloats operator+(QuadFloats a, QuadFloats b) { return {_mm_add_ps(a.v, b.v)}; }
inline QuadFloats operator-(QuadFloats a, QuadFloats b) { return {_mm_sub_ps(a.v, b.v)}; }
inline QuadFloats operator*(QuadFloats a, QuadFloats b) { return {_mm_mul_ps(a.v, b.v)}; }
// A stereo pair, rounded to float, in the low half; the low half of `rest`
// in the high half.
inline QuadFloats joinLow(StereoLanes pair, QuadFloats rest) { return {_mm_movelh_ps(_mm_cvtpd_ps(pair.v), rest.v)}; }
inline StereoLanes highHalf(QuadFloats a) { return {_mm_cvtps_pd(_mm_movehl_ps(a.v, a.v))}; }
inline QuadFloats loadQuad(const float* four) { return {_mm_loadu_ps(four)}; }
inline void storeQuad(float* four, QuadFloats a) { _mm_storeu_ps(four, a.v); }

#else  // portable form of the same operations

struct QuadFloats {
    float v[4];
};

inline QuadFloats halves(float low, float high) { return {{low, low, high, high}}; }
inline QuadFloats operator+(QuadFloats a, QuadFloats b) {
    return {{a.v[0] + b.v[0], a.v[1] + b.v[1], a.v[2] + b.v[2], a.v[3] + b.v[3]}};
}
inline QuadFloats operator-(QuadFloats a, QuadFloats b) {
    return {{a.v[0] - b.v[0], a.v[1] - b.v[1], a.v[2] - b.v[2], a.v[3] - b.v[3]}};
}
inline QuadFloats operator*(QuadFloats a, QuadFloats b) {
    return {{a.v[0] * b.v[0], a.v[1] * b.v[1], a.v[2] * b.v[2], a.v[3] * b.v[3]}};
}
inline QuadFloats joinLow(StereoLanes pair, QuadFloats rest) {
    return {{static_cast<float>(pair.l), static_cast<float>(pair.r), rest.v[0], rest.v[1]}};
}
inline StereoLanes highHalf(QuadFloats a) { return {a.v[2], a.v[3]}; }
inline QuadFloats loadQuad(const float* four) { return {{four[0], four[1], four[2], four[3]}}; }
inline void storeQuad(float* four, QuadFloats a) {
    for (int i = 0; i < 4; ++i) four[i] = a.v[i];
}

#endif
