#include "vst3/Parameters.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <system_error>

#include "effect/ParameterText.h"
#include "effect/ParameterUnits.h"
#include "vst3/Programs.h"
#include "vst3/Text16.h"
#include "vst3/Vst3Units.h"

namespace dav::vst3face {
namespace {

struct Declaration {
    vst3::ParamID id;
    const char* title;
    const char* unit;
    std::int32_t stepCount;
    std::int32_t flags;
};

constexpr std::int32_t kAutomatable = vst3::ParameterInfo::kCanAutomate;
// Chosen, not automated: a preset moves FREQ and AMOUNT, whose automation
// the host keeps.
constexpr std::int32_t kProgramFlags = vst3::ParameterInfo::kIsProgramChange | vst3::ParameterInfo::kIsList;

// FREQ's and AMOUNT's names and units are every face's (ParameterUnits.h);
// the switches are the names the LV2 face gives its own.
const Declaration kDeclarations[kParameterCount] = {
    {kFreqId, units::kFreq.name, units::kFreq.unit, 0, kAutomatable},
    {kAmountId, units::kAmount.name, units::kAmount.unit, 0, kAutomatable},
    {kBypassId, "Bypass", "", 1, kAutomatable | vst3::ParameterInfo::kIsBypass},
    {kListenId, "Listen", "", 1, kAutomatable},
    {kProgramId, "Preset", "", kProgramCount - 1, kProgramFlags},
};

bool isSwitch(Parameter p) { return kDeclarations[p].stepCount == 1; }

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

// Where a fresh instance stands: the effect's defaults, bypass and listen off.
float defaultOf(Parameter p) {
    switch (p) {
    case kFreq: return units::freqValueForHz(units::kFreqDefaultHz);
    case kAmount: return units::amountValueForDb(units::kAmountDefaultDb);
    default: return 0.0f;
    }
}

double amountDbOf(float value) {
    const double off = units::kAmountOffDb;
    if (!(value > 0.0f)) return off;
    const double db = 20.0 * std::log10(static_cast<double>(value) * units::kAmountFullGain);
    return db > off ? db : off;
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

Parameter parameterOf(vst3::ParamID id) {
    for (int p = 0; p < kParameterCount; ++p)
        if (kDeclarations[p].id == id) return static_cast<Parameter>(p);
    return kParameterCount;
}

vst3::ParamID idOf(Parameter p) { return kDeclarations[p].id; }

vst3::ParameterInfo infoOf(Parameter p) {
    const Declaration& d = kDeclarations[p];
    vst3::ParameterInfo info{};
    info.id = d.id;
    copyTrimmed(info.title, 128, d.title);
    copyTrimmed(info.shortTitle, 128, d.title);
    copyTrimmed(info.units, 128, d.unit);
    info.stepCount = d.stepCount;
    info.defaultNormalizedValue = defaultOf(p);
    info.unitId = vst3::kRootUnitId;
    info.flags = d.flags;
    return info;
}

float held(Parameter p, double normalised) {
    if (std::isnan(normalised)) return defaultOf(p);
    // -0 too: the effect then stores +0, whose state reads back the same.
    const double inRange = normalised > 0.0 ? (normalised < 1.0 ? normalised : 1.0) : 0.0;
    const float value = static_cast<float>(inRange);
    if (isSwitch(p)) return switchedOn(value) ? 1.0f : 0.0f;
    if (p == kProgram) return valueOfProgram(programOf(value));
    return value;
}

bool switchedOn(float heldValue) { return heldValue >= 0.5f; }

double toPlain(Parameter p, double normalised) {
    const float value = held(p, normalised);
    switch (p) {
    case kFreq: {
        // freqHzOf's own sum, before it rounds to a float.
        const double hz = units::kFreqSpanHz * static_cast<double>(value) + units::kFreqLowHz;
        return settingAgain(p, value, hz, units::kFreqLowHz, units::kFreqHighHz);
    }
    case kAmount: return settingAgain(p, value, amountDbOf(value), units::kAmountOffDb, units::kAmountLoudestDb);
    case kProgram: return programOf(value);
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
    case kProgram: {
        // held() clamps the index and rounds it to its program.
        const double index = std::isnan(plain) ? 0.0 : plain;
        return held(p, index / (kProgramCount - 1));
    }
    default: return held(p, plain);
    }
}

ValueText textOf(Parameter p, double normalised) {
    const float value = held(p, normalised);
    switch (p) {
    case kFreq: return textFrom(parametertext::freqText(units::freqHzOf(value)).c_str());
    case kAmount: return textFrom(parametertext::amountText(static_cast<float>(amountDbOf(value))).c_str());
    case kProgram: return textFrom(nameOf(programOf(value)));
    default: return textFrom(switchedOn(value) ? "on" : "off");
    }
}

std::optional<float> parse(Parameter p, std::string_view text) {
    switch (p) {
    case kFreq: {
        const std::optional<float> hz = parametertext::parseFreq(text);
        return hz ? std::optional<float>(toNormalised(p, *hz)) : std::nullopt;
    }
    case kAmount: {
        const std::optional<float> db = parametertext::parseAmount(text);
        return db ? std::optional<float>(toNormalised(p, *db)) : std::nullopt;
    }
    case kProgram: {
        const std::string_view t = trimmed(text);
        for (std::int32_t program = 0; program < kProgramCount; ++program)
            if (sameNoCase(t, nameOf(program))) return valueOfProgram(program);
        return std::nullopt;
    }
    default: {
        const std::string_view t = trimmed(text);
        if (sameNoCase(t, "on") || t == "1") return 1.0f;
        if (sameNoCase(t, "off") || t == "0") return 0.0f;
        return std::nullopt;
    }
    }
}

}  // namespace dav::vst3face
