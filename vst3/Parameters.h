// The VST 3 face's parameters: the effect's four, as every face with a
// host's parameter list shares them (effect/HostParameters.h: identifiers,
// holds, plain values, texts), and the program change that chooses a preset
// (Programs.h), which only VST 3 hosts need, since they list a plug-in's own
// presets only as a program list.
//
// Nothing here allocates, locks or throws: the audio thread holds values
// with it, the UI thread shows and parses them.
#pragma once

#include <optional>
#include <string_view>

#include "effect/HostParameters.h"
#include "vst3/Vst3Controller.h"

namespace dav::vst3face {

using hostparameters::switchedOn;
using hostparameters::ValueText;

// Hosts save these with a session's automation: never change one.
enum ParameterId : vst3::ParamID {
    kFreqId = hostparameters::kFreqId,
    kAmountId = hostparameters::kAmountId,
    kBypassId = hostparameters::kBypassId,
    kListenId = hostparameters::kListenId,
    kProgramId = 4,
};

// The parameters in the order the controller lists them: the effect's four
// as HostParameters.h orders them, then the program. The program is no part
// of the setting a state keeps: it sets FREQ and AMOUNT when chosen.
enum Parameter : int {
    kFreq = hostparameters::kFreq,
    kAmount = hostparameters::kAmount,
    kBypass = hostparameters::kBypass,
    kListen = hostparameters::kListen,
    kProgram = hostparameters::kParameterCount,
    kParameterCount
};

// The parameter an identifier names, or kParameterCount for none.
Parameter parameterOf(vst3::ParamID id);
vst3::ParamID idOf(Parameter p);

// What getParameterInfo reports for a parameter.
vst3::ParameterInfo infoOf(Parameter p);

// As HostParameters.h has them, and for the program: held at its nearest
// step, its index as its plain value, its name as its text.
float held(Parameter p, double normalised);
double toPlain(Parameter p, double normalised);
float toNormalised(Parameter p, double plain);
ValueText textOf(Parameter p, double normalised);
std::optional<float> parse(Parameter p, std::string_view text);

}  // namespace dav::vst3face
