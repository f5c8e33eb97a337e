// What the faces' fuzzers share: a broken promise as the crash libFuzzer
// keeps an input for, the doubles a host may send, and the rates a host
// activates an instance at.
#pragma once

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>

// A trap rather than an assert, so that a release build checks too.
inline void check(bool condition) {
    if (!condition) __builtin_trap();
}

// A double as a host may send one: what `usual` draws (the face's range),
// any bit pattern (NaNs, infinities, subnormals), one of the face's
// `special` values, or any value at all.
template <class Usual, std::size_t N>
double hostileDouble(FuzzedDataProvider& data, Usual usual, const double (&special)[N]) {
    switch (data.ConsumeIntegralInRange<int>(0, 3)) {
    case 0: return usual(data);
    case 1: {
        const std::uint64_t bits = data.ConsumeIntegral<std::uint64_t>();
        double d;
        std::memcpy(&d, &bits, sizeof d);
        return d;
    }
    case 2: return special[data.ConsumeIntegralInRange<std::size_t>(0, N - 1)];
    default: return data.ConsumeFloatingPoint<double>();
    }
}

// Mostly a rate hosts use or one inside 8 to 768 kHz, now and then whatever
// `other` draws (the face's own hostile doubles).
template <class Other>
double anyRate(FuzzedDataProvider& data, Other other) {
    switch (data.ConsumeIntegralInRange<int>(0, 2)) {
    case 0: {
        static const double common[] = {44100.0, 48000.0, 96000.0, 192000.0, 768000.0, 8000.0, 22050.0, 384000.0};
        return common[data.ConsumeIntegralInRange<std::size_t>(0, std::size(common) - 1)];
    }
    case 1: return data.ConsumeFloatingPointInRange<double>(8000.0, 768000.0);
    default: return other(data);
    }
}
