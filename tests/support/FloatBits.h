// A float's bit pattern and back, for exact comparisons that also hold for
// NaN and -0, and for walking the floats in order. The tests and fuzzers
// read floats this way themselves rather than through the code they check.
#pragma once

#include <cstdint>
#include <cstring>

inline std::uint32_t bitsOf(float x) {
    std::uint32_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

inline float floatOf(std::uint32_t b) {
    float x;
    std::memcpy(&x, &b, sizeof x);
    return x;
}
