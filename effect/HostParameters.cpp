#include "effect/HostParameters.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <system_error>

#include "effect/ParameterText.h"
#include "effect/ParameterUnits.h"

namespace hostparameters {
namespace {

const Declaration kDeclarations[kParameterCount] = {
    {kFreqId, units::kFreq.name, units::kFreq.unit, false, false},
    {kAmountId, units::kAmount.name, units::kAmount.unit, false, false},
    {kBypassId, "Bypass", "", true, true},
    {kListenId, "Listen", "", true, false},
};

double amountDbOf(float value) {
    const double off = units::kAmountOffDb;
    if (!(value > 0.0f)) return off;
    const double db = 20.0 * std::log10(static_cast<double>(value) * units::kAmountFullGain);
    return db > off ? db : off;
}

bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// FREQ for hertz a host handed over as a float: what the shortest decimal
// naming that float sets in dav-render, as that decimal is what the user
// typed. Any other double sets what dav-render sets for it.
float freqValueForPlain(double hz) {
    const float asFloat = static_cast<float>(hz);
    if (static_cast<double>(asFloat) != hz) return units::freqValueForHz(hz);
    char text[32];
    const std::to_chars_result written = std::to_chars(text, text + sizeof text, asFloat);
    double typed = hz;
    if (written.ec != std::errc() || std::from_chars(text, written.ptr, typed).ec != std::errc()) typed = hz;
    return units::freqValueForHz(typed);
}

// A plain value a host may keep as a float and set again: the float nearest
// `exact` that sets `value` once more, looked for a few floats either side
// (rounding the exact plain value to a float moves it by less than that),
// within `low` to `high`. Where none does, `exact` itself, which a host that
// keeps doubles sets again exactly.
double settingAgain(Parameter p, float value, double exact, double low, double high) {
    constexpr int kMostSteps = 4;
    float up = static_cast<float>(exact), down = up;
    for (int step = 0; step <= kMostSteps; ++step) {
        for (const float candidate : {up, down})
            if (candidate >= low && candidate <= high && sameBits(toNormalised(p, candidate), value)) return candidate;
        up = std::nextafter(up, HUGE_VALF);
        down = std::nextafter(down, -HUGE_VALF);
    }
    return exact;
}

ValueText textFrom(const char* chars) {
    ValueText text{};
    std::strncpy(text.chars, chars, sizeof text.chars - 1);
    return text;
}

}  // namespace

Parameter parameterOf(std::uint32_t id) {
    for (int p = 0; p < kParameterCount; ++p)
        if (kDeclarations[p].id == id) return static_cast<Parameter>(p);
    return kParameterCount;
}

std::uint32_t idOf(Parameter p) { return kDeclarations[p].id; }

const Declaration& declarationOf(Parameter p) { return kDeclarations[p]; }

std::string_view nameOf(Parameter p) {
    std::string_view name = kDeclarations[p].name;
    while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    return name;
}

float defaultOf(Parameter p) {
    switch (p) {
    case kFreq: return units::freqValueForHz(units::kFreqDefaultHz);
    case kAmount: return units::amountValueForDb(units::kAmountDefaultDb);
    default: return 0.0f;
    }
}

float held(Parameter p, double normalised) {
    if (std::isnan(normalised)) return defaultOf(p);
    // -0 too: the effect then stores +0, whose state reads back the same.
    const double inRange = normalised > 0.0 ? (normalised < 1.0 ? normalised : 1.0) : 0.0;
    const float value = static_cast<float>(inRange);
    if (kDeclarations[p].isSwitch) return switchedOn(value) ? 1.0f : 0.0f;
    return value;
}

bool switchedOn(float heldValue) { return heldValue >= 0.5f; }

double toPlain(Parameter p, double normalised) {
    const float value = held(p, normalised);
    switch (p) {
    case kFreq: return settingAgain(p, value, units::freqHzExactOf(value), units::kFreqLowHz, units::kFreqHighHz);
    case kAmount: return settingAgain(p, value, amountDbOf(value), units::kAmountOffDb, units::kAmountLoudestDb);
    default: return value;
    }
}

float toNormalised(Parameter p, double plain) {
    switch (p) {
    case kFreq: {
        // In range first: freqValueForHz takes the hertz as dav-render does,
        // a double, and steps only so far.
        const double hz = std::isnan(plain)          ? units::kFreqDefaultHz
                          : plain < units::kFreqLowHz ? units::kFreqLowHz
                          : plain > units::kFreqHighHz ? units::kFreqHighHz
                                                       : plain;
        return held(p, freqValueForPlain(hz));
    }
    case kAmount: return held(p, units::amountValueForDb(plain));
    default: return held(p, plain);
    }
}

PlainRange plainRangeOf(Parameter p) {
    switch (p) {
    case kFreq: return {units::kFreq.lowest, units::kFreq.highest, units::kFreq.fallback};
    case kAmount: return {units::kAmount.lowest, units::kAmount.highest, units::kAmount.fallback};
    default: return {0.0, 1.0, 0.0};
    }
}

ValueText textOf(Parameter p, double normalised) {
    const float value = held(p, normalised);
    switch (p) {
    case kFreq: return textFrom(parametertext::freqText(units::freqHzOf(value)).c_str());
    case kAmount: return textFrom(parametertext::amountText(static_cast<float>(amountDbOf(value))).c_str());
    default: return textFrom(switchedOn(value) ? "on" : "off");
    }
}

std::optional<double> parsePlain(Parameter p, std::string_view text) {
    switch (p) {
    case kFreq: return parametertext::parseFreq(text);
    case kAmount: return parametertext::parseAmount(text);
    default: {
        if (parametertext::isWord(text, "on") || parametertext::isWord(text, "1")) return 1.0;
        if (parametertext::isWord(text, "off") || parametertext::isWord(text, "0")) return 0.0;
        return std::nullopt;
    }
    }
}

std::optional<float> parse(Parameter p, std::string_view text) {
    const std::optional<double> plain = parsePlain(p, text);
    return plain ? std::optional<float>(toNormalised(p, *plain)) : std::nullopt;
}

}  // namespace hostparameters
