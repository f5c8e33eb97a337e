// What the faces' fuzzers share: a broken promise as the crash libFuzzer
// keeps an input for, and the rates a host activates an instance at.
#pragma once

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <iterator>

// A trap rather than an assert, so that a release build checks too.
inline void check(bool condition) {
    if (!condition) __builtin_trap();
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
