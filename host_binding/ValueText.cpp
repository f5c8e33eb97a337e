// Number-to-text conversions for parameter displays. Every text is at most
// 8 characters and a NUL, and nothing is written past the NUL. No locale is
// consulted, so a host running under any LC_NUMERIC shows the same texts.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "host_binding/AudioEffect.h"

namespace {

const char kMinusInfinity[9] = "  -oo   ";
const char kHuge[9] = " Huge!  ";

// The whole part of a value known to lie in [0, 10); anything else (only a
// NaN can get here) shows as 0.
int digitOf(double x) { return (x >= 0.0 && x < 10.0) ? static_cast<int>(x) : 0; }

}  // namespace

void AudioEffect::dB2string(float value, char* text) {
    if (!(value > 0.0f)) {
        std::memcpy(text, kMinusInfinity, sizeof kMinusInfinity);
        return;
    }
    float2string(static_cast<float>(20.0f * std::log10(static_cast<double>(value))), text);
}

void AudioEffect::Hz2string(float samples, char* text) {
    const float rate = getSampleRate();
    if (samples == 0.0f || std::isnan(samples)) {
        float2string(0.0f, text);
        return;
    }
    float2string(static_cast<float>(static_cast<double>(rate) / samples), text);
}

void AudioEffect::ms2string(float samples, char* text) {
    const float rate = getSampleRate();
    float2string(static_cast<float>(static_cast<double>(samples) * 1000.0f / rate), text);
}

void AudioEffect::float2string(float value, char* text) {
    double v = value;
    int count = 0;  // characters of the finished text
    bool negative = false;
    if (v >= 0.0) {
        if (v > 99999999.0) {
            std::memcpy(text, kHuge, sizeof kHuge);
            return;
        }
    } else {  // a NaN lands here too and shows as -0.00000
        negative = true;
        v = -v;
        count = 1;
        if (v > 9999999.0f) {
            std::memcpy(text, kHuge, sizeof kHuge);
            return;
        }
    }
    ++count;  // the point

    // Integer digits, lowest first, built leftwards from the end of scratch.
    char scratch[32];
    int start = sizeof scratch;
    double n = std::floor(v);
    do {
        scratch[--start] = static_cast<char>('0' + digitOf(std::fmod(n, 10.0)));
        n /= 10.0;
        ++count;
    } while (n >= 1.0);
    if (negative) scratch[--start] = '-';

    const int head = static_cast<int>(sizeof scratch) - start;
    std::memcpy(text, scratch + start, static_cast<std::size_t>(head));
    if (count > 8) {
        // Eight integer digits (or a minus and seven) fill the field: the
        // point would be a ninth character, so it is left off.
        text[head] = 0;
        return;
    }
    text[head] = '.';
    // The first decimals of v, truncated. The product is exact: a float's
    // fraction has at most 24 significant bits and 10^6 adds 20, so the
    // digits are those of its whole part, taken here with integers. (Peeling
    // them off the double with an extended-precision tenth gives the same
    // digits, but only where long double is the x87 format.)
    const int fractionDigits = 8 - count;
    const double m = std::fmod(v, 1.0) * std::pow(10.0, fractionDigits);
    std::uint32_t decimals = m > 0.0 ? static_cast<std::uint32_t>(m) : 0;  // NaN: none
    char* fraction = text + head + 1;
    for (int i = fractionDigits - 1; i >= 0; --i) {
        fraction[i] = static_cast<char>('0' + decimals % 10);
        decimals /= 10;
    }
    fraction[fractionDigits] = 0;
}

void AudioEffect::long2string(std::int32_t value, char* text) {
    if (value >= 100000000 || value < -9999999) {
        std::memcpy(text, kHuge, sizeof kHuge);
        return;
    }
    char scratch[32];
    std::snprintf(scratch, sizeof scratch, "%7d", static_cast<int>(value));
    std::memcpy(text, scratch, std::strlen(scratch) + 1);
}
