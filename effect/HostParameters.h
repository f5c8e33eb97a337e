// Dav's four parameters as a host with a parameter list of its own sees them
// (the VST 3 and CLAP faces): FREQ, AMOUNT, Bypass and Listen, their
// identifiers, which hosts save with their automation and never see change,
// their names and units, and the conversions between the value the effect
// stores (the normalised value), the plain value a host sets (FREQ in hertz,
// AMOUNT in dB, a switch 0 or 1) and the texts a user reads and types.
//
// A normalised value is the very float the effect stores (units::
// freqValueForHz, units::amountValueForDb), not a position along the plain
// range: a host that keeps it as a float and hands it back gives the effect
// exactly the parameter it was set from, and a plain value in hertz or dB
// sets what dav-render's --freq and --amount set. So AMOUNT's normalised
// value is its linear gain over the loudest (-20 dB), not linear in dB. A
// host may send any double: held() makes it one the effect takes (0 to 1;
// NaN is the default).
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
// with it, the main thread shows and parses them.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace hostparameters {

// Hosts save these with a session's automation: never change one.
enum ParameterId : std::uint32_t {
    kFreqId = 0,
    kAmountId = 1,
    kBypassId = 2,
    kListenId = 3,
};

// The parameters in the order a host lists them.
enum Parameter : int { kFreq, kAmount, kBypass, kListen, kParameterCount };

// The parameter an identifier names, or kParameterCount for none.
Parameter parameterOf(std::uint32_t id);
std::uint32_t idOf(Parameter p);

// What a host shows: FREQ's and AMOUNT's names and units are every face's
// (ParameterUnits.h), the switches the names the LV2 face gives its own.
struct Declaration {
    std::uint32_t id;
    const char* name;  // as the VST 2.x face pads it: nameOf() leaves the spaces out
    const char* unit;  // "" for a switch
    bool isSwitch;     // two steps, 0 and 1
    bool isBypass;     // the switch a host merges with its own bypass button
};
const Declaration& declarationOf(Parameter p);
std::string_view nameOf(Parameter p);

// Where a fresh instance stands, normalised: the effect's defaults, bypass
// and listen off.
float defaultOf(Parameter p);

// A normalised value as the effect takes it: 0 to 1, NaN the default, and a
// switch at 0 or 1 (on from one half).
float held(Parameter p, double normalised);
bool switchedOn(float heldValue);

// Plain values: FREQ in hertz (5000 to 8000), AMOUNT in dB (-70, off, to
// -20), a switch 0 or 1. Any double in, and out of toNormalised a value
// held() keeps as it is.
double toPlain(Parameter p, double normalised);
float toNormalised(Parameter p, double plain);
// The plain range a host is told: lowest, highest and a fresh instance's.
struct PlainRange {
    double lowest, highest, fallback;
};
PlainRange plainRangeOf(Parameter p);

// A value's text without its unit ("6500", "-26.0", "off"; a switch "on" or
// "off"), and a text taken back, as a plain value in the parameter's units
// (parsePlain) or normalised (parse); empty where it means no value. The
// plain value sets what dav-render sets for the same text.
struct ValueText {
    char chars[32];  // room for a preset's name too
    const char* c_str() const { return chars; }
};
ValueText textOf(Parameter p, double normalised);
std::optional<double> parsePlain(Parameter p, std::string_view text);
std::optional<float> parse(Parameter p, std::string_view text);

}  // namespace hostparameters
