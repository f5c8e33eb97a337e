/*
 * Turns the text given to --freq and --amount into floats from 0 to 1. Both parsers split the text
 * into a number and a lower-case unit: a bare number is range-checked and passed through, and one
 * with a unit is checked in that unit before it is converted. Whatever does not fit ends in a
 * ToolError that quotes the text.
 */
#include "tools/render/ParameterValues.h"

#include <cmath>
#include <cstdlib>
#include <string>

#include "tools/render/ToolError.h"

namespace {

// The plug-in's mapping: FREQ 0..1 is 5000..8000 Hz, AMOUNT 0..1 a gain of
// 0..0.1 (off to -20 dB).
constexpr double kFreqLowHz = 5000.0, kFreqSpanHz = 3000.0;
constexpr double kAmountFullGain = 0.1;

float freqHzOf(float normalised) { return static_cast<float>(kFreqSpanHz * normalised + kFreqLowHz); }

// Splits "6500Hz" into 6500 and "Hz"; false when there is no number.
bool splitNumber(const std::string& text, double& number, std::string& unit) {
    const char* begin = text.c_str();
    char* end = nullptr;
    number = std::strtod(begin, &end);
    // strtod also accepts "inf" and "nan"; refusing them here means the range checks that follow
    // never meet a NaN.
    if (end == begin || !std::isfinite(number)) return false;
    unit = std::string(end);
    while (!unit.empty() && unit.front() == ' ') unit.erase(unit.begin());
    for (char& c : unit) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return true;
}

float normalised(const std::string& option, const std::string& text, double number) {
    if (number < 0.0 || number > 1.0)
        throw ToolError("--" + option + " " + text + " is outside 0 to 1");
    return static_cast<float>(number);
}

}  // namespace

// "6500Hz" gives (6500 - 5000) / 3000 = 0.5.
float parseFreq(const std::string& text) {
    const std::string hint = " (give 0 to 1, or 5000Hz to 8000Hz)";
    double number;
    std::string unit;
    if (!splitNumber(text, number, unit)) throw ToolError("bad value for --freq: '" + text + "'" + hint);
    // A bare number is never taken as hertz: "6500" is refused as outside 0 to 1.
    if (unit.empty()) return normalised("freq", text, number);
    // Converted before the range check, so "6.5kHz" and "6500Hz" go the same way.
    if (unit == "khz") number *= 1000.0, unit = "hz";
    if (unit != "hz") throw ToolError("bad unit for --freq: '" + text + "'" + hint);
    if (number < kFreqLowHz || number > kFreqLowHz + kFreqSpanHz)
        throw ToolError("--freq " + text + " is outside the plug-in's range" + hint);
    // The plug-in shows whole hertz, truncated: step up to the first value
    // that shows at least the requested corner.
    float value = static_cast<float>((number - kFreqLowHz) / kFreqSpanHz);
    while (freqHzOf(value) < static_cast<float>(number)) value = std::nextafter(value, 2.0f);
    return value;
}

float parseAmount(const std::string& text) {
    const std::string hint = " (give 0 to 1, off, or a level of -20dB or less)";
    // Tested first because the word has no number for splitNumber() to find.
    if (text == "off" || text == "OFF") return 0.0f;
    double number;
    std::string unit;
    if (!splitNumber(text, number, unit)) throw ToolError("bad value for --amount: '" + text + "'" + hint);
    if (unit.empty()) return normalised("amount", text, number);
    if (unit != "db") throw ToolError("bad unit for --amount: '" + text + "'" + hint);
    // The small margin lets a value through that is above -20 only by rounding.
    if (number > -20.0 + 1e-9)
        throw ToolError("--amount " + text + " is louder than the plug-in's -20dB" + hint);
    const double value = std::pow(10.0, number / 20.0) / kAmountFullGain;
    // "-40dB" is a gain of 0.01, and 0.01 / 0.1 gives 0.1. At -20 dB rounding or the margin above
    // can push the quotient just past 1, hence the cap.
    return static_cast<float>(value > 1.0 ? 1.0 : value);
}
