// Two doubles, left and right, that move through the sample loop together.
// Each lane holds a value that a float can represent; every operation is the
// double operation the scalar formula would do, and roundToFloat is the
// store to a float, so both lanes give the scalar result bit for bit.
#pragma once

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>

struct StereoLanes {
    __m128d v;
};

inline StereoLanes lanes(double left, double right) { return {_mm_set_pd(right, left)}; }
inline StereoLanes both(double x) { return {_mm_set1_pd(x)}; }
// Two small whole numbers (below 2^31), exactly.
inline StereoLanes lanesOfInts(std::int32_t left, std::int32_t right) {
    return {_mm_cvtepi32_pd(_mm_unpacklo_epi32(_mm_cvtsi32_si128(left), _mm_cvtsi32_si128(right)))};
}
inline StereoLanes operator+(StereoLanes a, StereoLanes b) { return {_mm_add_pd(a.v, b.v)}; }
inline StereoLanes operator-(StereoLanes a, StereoLanes b) { return {_mm_sub_pd(a.v, b.v)}; }
inline StereoLanes operator*(StereoLanes a, StereoLanes b) { return {_mm_mul_pd(a.v, b.v)}; }
inline StereoLanes roundToFloat(StereoLanes a) { return {_mm_cvtps_pd(_mm_cvtpd_ps(a.v))}; }
inline StereoLanes absolute(StereoLanes a) {
    return {_mm_andnot_pd(_mm_set1_pd(-0.0), a.v)};
}
// a >= b ? ifTrue : ifFalse per lane; a NaN compares false.
inline StereoLanes selectAtLeast(StereoLanes a, StereoLanes b, StereoLanes ifTrue,
                                 StereoLanes ifFalse) {
    const __m128d mask = _mm_cmpge_pd(a.v, b.v);
    return {_mm_or_pd(_mm_and_pd(mask, ifTrue.v), _mm_andnot_pd(mask, ifFalse.v))};
}
inline StereoLanes loadPair(const float* pair) {  // pair[0] left, pair[1] right
    return {_mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(pair))))};
}
inline void storePair(float* pair, StereoLanes a) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(pair), _mm_castps_si128(_mm_cvtpd_ps(a.v)));
}
inline StereoLanes loadSplit(const float* left, const float* right) {
    return {_mm_cvtps_pd(_mm_unpacklo_ps(_mm_load_ss(left), _mm_load_ss(right)))};
}
inline StereoLanes loadDoubles(const double* pair) { return {_mm_loadu_pd(pair)}; }
inline void storeDoubles(double* pair, StereoLanes a) { _mm_storeu_pd(pair, a.v); }
inline void storeSplit(float* left, float* right, StereoLanes a) {
    const __m128 f = _mm_cvtpd_ps(a.v);
    _mm_store_ss(left, f);
    _mm_store_ss(right, _mm_shuffle_ps(f, f, 1));
}

#else  // portable form of the same operations

#include <cmath>
#include <cstring>

struct StereoLanes {
    double l, r;
};

inline StereoLanes lanes(double left, double right) { return {left, right}; }
inline StereoLanes both(double x) { return {x, x}; }
inline StereoLanes lanesOfInts(std::int32_t left, std::int32_t right) { return {double(left), double(right)}; }
inline StereoLanes operator+(StereoLanes a, StereoLanes b) { return {a.l + b.l, a.r + b.r}; }
inline StereoLanes operator-(StereoLanes a, StereoLanes b) { return {a.l - b.l, a.r - b.r}; }
inline StereoLanes operator*(StereoLanes a, StereoLanes b) { return {a.l * b.l, a.r * b.r}; }
inline StereoLanes roundToFloat(StereoLanes a) {
    return {static_cast<float>(a.l), static_cast<float>(a.r)};
}
inline StereoLanes absolute(StereoLanes a) { return {std::fabs(a.l), std::fabs(a.r)}; }
inline StereoLanes selectAtLeast(StereoLanes a, StereoLanes b, StereoLanes ifTrue,
                                 StereoLanes ifFalse) {
    return {a.l >= b.l ? ifTrue.l : ifFalse.l, a.r >= b.r ? ifTrue.r : ifFalse.r};
}
inline StereoLanes loadPair(const float* pair) { return {pair[0], pair[1]}; }
inline void storePair(float* pair, StereoLanes a) {
    pair[0] = static_cast<float>(a.l);
    pair[1] = static_cast<float>(a.r);
}
inline StereoLanes loadSplit(const float* left, const float* right) { return {*left, *right}; }
inline StereoLanes loadDoubles(const double* pair) { return {pair[0], pair[1]}; }
inline void storeDoubles(double* pair, StereoLanes a) {
    pair[0] = a.l;
    pair[1] = a.r;
}
inline void storeSplit(float* left, float* right, StereoLanes a) {
    *left = static_cast<float>(a.l);
    *right = static_cast<float>(a.r);
}
#endif
