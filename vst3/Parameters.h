// The VST 3 face's parameters, the effect's four and the program change that
// chooses a preset (Programs.h): their identifiers, which hosts save with
// their automation and never see change, what a host shows of them, and the
// conversions between a host's normalised values, the plain values it sets
// (FREQ in hertz, AMOUNT in dB, a program's index) and the texts a user
// reads and types.
//
// A normalised value is the very float the effect stores (units::
// freqValueForHz, units::amountValueForDb), not a position along the plain
// range: a host that keeps the normalised value as a float and hands it
// back gives the effect exactly the parameter it was set from, and a plain
// value in hertz or dB sets what dav-render's --freq and --amount set. So
// AMOUNT's normalised value is its linear gain over the loudest (-20 dB),
// not linear in dB. A host may send any double as a normalised value:
// held() makes it one the effect takes (0 to 1; NaN is the default).
//
// Hosts that keep plain values as floats (Ardour keeps every parameter's
// value so, and saves and reloads it) must get back the very setting they
// read: a FREQ or AMOUNT read as a plain value and set again sets the same
// float the effect stores, for every value a plain value set; and a float
// plain FREQ sets what the shortest decimal naming it sets in dav-render, as
// the hertz a user typed reaches the plug-in only as that float (5321.7 as
// 5321.7002).
//
// Nothing here allocates, locks or throws: the audio thread holds values
// with it, the UI thread shows and parses them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "vst3/Vst3Controller.h"

namespace dav::vst3face {

// Hosts save these with a session's automation: never change one.
enum ParameterId : vst3::ParamID {
    kFreqId = 0,
    kAmountId = 1,
    kBypassId = 2,
    kListenId = 3,
    kProgramId = 4,
};

// The parameters in the order the controller lists them. The program is no
// part of the setting a state keeps: it sets FREQ and AMOUNT when chosen.
enum Parameter : int { kFreq, kAmount, kBypass, kListen, kProgram, kParameterCount };

// The parameter an identifier names, or kParameterCount for none.
Parameter parameterOf(vst3::ParamID id);
vst3::ParamID idOf(Parameter p);

// What getParameterInfo reports for a parameter.
vst3::ParameterInfo infoOf(Parameter p);

// A normalised value as the effect takes it: 0 to 1, NaN the default, a
// switch at 0 or 1 (on from one half), and a program at its nearest step.
float held(Parameter p, double normalised);
bool switchedOn(float heldValue);

// Plain values: FREQ in hertz (5000 to 8000), AMOUNT in dB (-70, off, to
// -20), a switch 0 or 1, a program its index. Any double in, and out of
// toNormalised a value held() keeps as it is.
double toPlain(Parameter p, double normalised);
float toNormalised(Parameter p, double plain);

// A value's text without its unit, which the host shows apart ("6500",
// "-26.0", "off"; a switch "on" or "off"; a program its name), and a text
// taken back; empty where it means no value.
struct ValueText {
    char chars[32];
    const char* c_str() const { return chars; }
};
ValueText textOf(Parameter p, double normalised);
std::optional<float> parse(Parameter p, std::string_view text);

}  // namespace dav::vst3face
