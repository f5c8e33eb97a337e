#include "effect/HostParameters.h"

#include <cmath>
#include <cstring>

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

ValueText textFrom(const char* chars) {
    ValueText text{};
    std::strncpy(text.chars, chars, sizeof text.chars - 1);
    return text;
}

char lowered(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool sameNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lowered(a[i]) != lowered(b[i])) return false;
    return true;
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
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

// FREQ's hertz for `value`, as a plain value toNormalised takes back to
// `value` itself: the corner the effect shows (a float) where that comes
// back, else the double nearest the exact one that does. Several values
// share one float corner, and the effect reads the value itself (its noise's
// compensation does), so a host that reads a value and sets it again would
// otherwise move it. Every value a plain one sets has such hertz within a
// few steps of a double of the exact ones.
namespace {
double freqHzFor(float value) {
    const double corner = units::freqHzOf(value);
    if (toNormalised(kFreq, corner) == value) return corner;
    constexpr int kMostSteps = 8;
    const double exact = units::kFreqSpanHz * static_cast<double>(value) + units::kFreqLowHz;
    double up = exact, down = exact;
    for (int step = 0; step < kMostSteps; ++step) {
        if (up <= units::kFreqHighHz && toNormalised(kFreq, up) == value) return up;
        if (down >= units::kFreqLowHz && toNormalised(kFreq, down) == value) return down;
        up = std::nextafter(up, HUGE_VAL);
        down = std::nextafter(down, -HUGE_VAL);
    }
    return corner;  // a value no plain one sets (from a state): the nearest there is
}
}  // namespace

double toPlain(Parameter p, double normalised) {
    const float value = held(p, normalised);
    switch (p) {
    case kFreq: return freqHzFor(value);
    case kAmount: return amountDbOf(value);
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
        return held(p, units::freqValueForHz(hz));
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
        const std::string_view t = trimmed(text);
        if (sameNoCase(t, "on") || t == "1") return 1.0;
        if (sameNoCase(t, "off") || t == "0") return 0.0;
        return std::nullopt;
    }
    }
}

std::optional<float> parse(Parameter p, std::string_view text) {
    const std::optional<double> plain = parsePlain(p, text);
    return plain ? std::optional<float>(toNormalised(p, *plain)) : std::nullopt;
}

}  // namespace hostparameters
