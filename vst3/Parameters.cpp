/*
 * Answers the host's questions about each parameter: its id, its description, and the conversions
 * between normalised value, plain value and text. The preset choice is worked out here from the
 * program list; the other parameters are passed on to hostparameters. For a preset, toPlain,
 * toNormalised and textOf go through held(), so they agree on which program a value means.
 */
#include "vst3/Parameters.h"

#include <cmath>
#include <cstring>

#include "effect/ParameterText.h"
#include "vst3/Programs.h"
#include "vst3/Text16.h"
#include "vst3/Vst3Units.h"

namespace dav::vst3face {
namespace {

// Valid only for parameters both enumerations number alike; kProgram has no counterpart, so
// callers branch on it first.
hostparameters::Parameter shared(Parameter p) { return static_cast<hostparameters::Parameter>(p); }

// Chosen, not automated: a preset moves FREQ and AMOUNT, whose automation
// the host keeps.
constexpr std::int32_t kProgramFlags = vst3::ParameterInfo::kIsProgramChange | vst3::ParameterInfo::kIsList;

}  // namespace

Parameter parameterOf(vst3::ParamID id) {
    if (id == kProgramId) return kProgram;
    const hostparameters::Parameter p = hostparameters::parameterOf(id);
    // The "not found" value is translated, not cast: the two enumerations have separate end
    // markers.
    return p == hostparameters::kParameterCount ? kParameterCount : static_cast<Parameter>(p);
}

vst3::ParamID idOf(Parameter p) { return p == kProgram ? kProgramId : hostparameters::idOf(shared(p)); }

vst3::ParameterInfo infoOf(Parameter p) {
    vst3::ParameterInfo info{};
    info.unitId = vst3::kRootUnitId;
    if (p == kProgram) {
        info.id = kProgramId;
        copyTrimmed(info.title, 128, "Preset");
        copyTrimmed(info.shortTitle, 128, "Preset");
        // Steps, not values: five programs would make four steps.
        info.stepCount = kProgramCount - 1;
        info.defaultNormalizedValue = 0.0;
        info.flags = kProgramFlags;
        return info;
    }
    const hostparameters::Declaration& d = hostparameters::declarationOf(shared(p));
    info.id = d.id;
    copyTrimmed(info.title, 128, d.name);
    copyTrimmed(info.shortTitle, 128, d.name);
    copyTrimmed(info.units, 128, d.unit);
    // In VST 3 a step count of 0 means continuous and 1 a two-state switch.
    info.stepCount = d.isSwitch ? 1 : 0;
    info.defaultNormalizedValue = hostparameters::defaultOf(shared(p));
    info.flags = vst3::ParameterInfo::kCanAutomate | (d.isBypass ? vst3::ParameterInfo::kIsBypass : 0);
    return info;
}

float held(Parameter p, double normalised) {
    if (p != kProgram) return hostparameters::held(shared(p), normalised);
    const double inRange = normalised > 0.0 ? (normalised < 1.0 ? normalised : 1.0) : 0.0;  // NaN: the first
    return valueOfProgram(programOf(static_cast<float>(inRange)));
}

double toPlain(Parameter p, double normalised) {
    return p == kProgram ? programOf(held(p, normalised)) : hostparameters::toPlain(shared(p), normalised);
}

float toNormalised(Parameter p, double plain) {
    if (p != kProgram) return hostparameters::toNormalised(shared(p), plain);
    // held() clamps the index and rounds it to its program.
    const double index = std::isnan(plain) ? 0.0 : plain;
    // The division is in double, so with five programs index 2 gives 2 / 4 = 0.5.
    return held(p, index / (kProgramCount - 1));
}

ValueText textOf(Parameter p, double normalised) {
    if (p != kProgram) return hostparameters::textOf(shared(p), normalised);
    ValueText text{};
    // The zeroed buffer and the one byte held back keep a long name terminated.
    std::strncpy(text.chars, nameOf(programOf(held(p, normalised))), sizeof text.chars - 1);
    return text;
}

std::optional<float> parse(Parameter p, std::string_view text) {
    if (p != kProgram) return hostparameters::parse(shared(p), text);
    for (std::int32_t program = 0; program < kProgramCount; ++program)
        if (parametertext::isWord(text, nameOf(program))) return valueOfProgram(program);
    // Text naming no program gives no value, not a default.
    return std::nullopt;
}

}  // namespace dav::vst3face
