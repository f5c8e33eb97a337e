// The VST 3 face's four parameters: what a host shows of them, on top of
// what every face with a host's parameter list shares (effect/
// HostParameters.h: their identifiers, which VST 3 hosts save as ParamIDs,
// the holds, the plain values and the texts, named here as the face has
// always named them).
#pragma once

#include "effect/HostParameters.h"
#include "vst3/Vst3Controller.h"

namespace dav::vst3face {

using hostparameters::held;
using hostparameters::idOf;
using hostparameters::kAmount;
using hostparameters::kAmountId;
using hostparameters::kBypass;
using hostparameters::kBypassId;
using hostparameters::kFreq;
using hostparameters::kFreqId;
using hostparameters::kListen;
using hostparameters::kListenId;
using hostparameters::kParameterCount;
using hostparameters::parameterOf;
using hostparameters::Parameter;
using hostparameters::ParameterId;
using hostparameters::parse;
using hostparameters::switchedOn;
using hostparameters::textOf;
using hostparameters::toNormalised;
using hostparameters::toPlain;
using hostparameters::ValueText;

// What getParameterInfo reports for a parameter.
vst3::ParameterInfo infoOf(Parameter p);

}  // namespace dav::vst3face
