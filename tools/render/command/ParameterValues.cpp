#include "tools/render/command/ParameterValues.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "effect/ParameterUnits.h"
#include "tools/render/LowerCase.h"
#include "tools/render/ToolError.h"
#include "tools/render/command/NearestName.h"

namespace {

// A value that cannot be taken is a malformed command line, like a missing one.
ToolError usageError(const std::string& message) { return ToolError(message, ToolError::kUsage); }

// Splits "6500Hz" into 6500 and "hz"; false when there is no number.
bool splitNumber(const std::string& text, double& number, std::string& unit) {
    const char* begin = text.c_str();
    char* end = nullptr;
    number = std::strtod(begin, &end);
    if (end == begin || !std::isfinite(number)) return false;
    unit = std::string(end);
    while (!unit.empty() && unit.front() == ' ') unit.erase(unit.begin());
    unit = lowered(unit);
    return true;
}

float normalised(const std::string& option, const std::string& text, double number,
                 const std::string& unitHint) {
    if (number >= 0.0 && number <= 1.0) return static_cast<float>(number);
    // "--freq 6500" is a corner typed without its unit far more often than a
    // mistaken normalised value.
    throw usageError("--" + option + " " + text + " is outside 0 to 1" +
                    (unitHint.empty() ? "" : "; did you mean " + text + unitHint + "?"));
}

}  // namespace

std::string unitText(double value, const char* unit) {
    char text[32];
    std::snprintf(text, sizeof text, "%g%s", value, unit);
    return text;
}

std::string freqRangeText() {
    return unitText(units::kFreq.lowest, units::kFreq.unit) + " to " +
           unitText(units::kFreq.highest, units::kFreq.unit);
}

std::string loudestAmountText() { return unitText(units::kAmount.highest, units::kAmount.unit); }

float parseFreq(const std::string& text) {
    const std::string hint = " (give 0 to 1, or " + freqRangeText() + ")";
    double number;
    std::string unit;
    if (!splitNumber(text, number, unit)) throw usageError("bad value for --freq: '" + text + "'" + hint);
    if (unit.empty()) {
        const bool looksLikeHz = number >= 1000.0 && number <= 20000.0;
        return normalised("freq", text, number, looksLikeHz ? units::kFreq.unit : "");
    }
    const std::string hz = lowered(units::kFreq.unit);
    if (unit == "k" + hz) number *= 1000.0, unit = hz;
    if (unit != hz) throw usageError("bad unit for --freq: '" + text + "'" + hint);
    if (number < units::kFreq.lowest || number > units::kFreq.highest)
        throw usageError("--freq " + text + " is outside the plug-in's range" + hint);
    return units::freqValueForHz(number);
}

float parseAmount(const std::string& text) {
    const std::string loudest = loudestAmountText();
    const std::string hint = " (give 0 to 1, off, or a level of " + loudest + " or less)";
    if (lowered(text) == "off" || lowered(text) == "-oo") return 0.0f;
    double number;
    std::string unit;
    if (!splitNumber(text, number, unit)) throw usageError("bad value for --amount: '" + text + "'" + hint);
    if (unit.empty()) return normalised("amount", text, number, number < 0.0 ? units::kAmount.unit : "");
    if (unit != lowered(units::kAmount.unit)) throw usageError("bad unit for --amount: '" + text + "'" + hint);
    if (number > units::kAmount.highest + 1e-9)
        throw usageError("--amount " + text + " is louder than the plug-in's " + loudest + hint);
    return units::amountValueForDb(number);
}

ParameterSetting parseParameterSetting(const std::string& text) {
    const std::string hint = " (give INDEX=VALUE, VALUE 0 to 1, e.g. --param 2=0.5)";
    const std::size_t eq = text.find('=');
    if (eq == std::string::npos || eq == 0) throw usageError("bad --param '" + text + "'" + hint);
    const std::string indexText = text.substr(0, eq), valueText = text.substr(eq + 1);
    char* end = nullptr;
    errno = 0;
    const long index = std::strtol(indexText.c_str(), &end, 10);
    if (*end || errno || index < 0 || index > 100000 || !std::isdigit(static_cast<unsigned char>(indexText[0])))
        throw usageError("bad parameter index in --param '" + text + "'" + hint);
    const double value = std::strtod(valueText.c_str(), &end);
    if (valueText.empty() || *end || !(value >= 0.0 && value <= 1.0))
        throw usageError("bad value in --param '" + text + "'" + hint);
    return {static_cast<std::int32_t>(index), static_cast<float>(value)};
}

const presets::Preset& presetNamed(const std::string& name) {
    std::vector<std::string> labels;
    for (const presets::Preset& p : presets::kPresets) {
        if (lowered(name) == lowered(p.label)) return p;
        labels.push_back(p.label);
    }
    const std::string nearest = nearestName(name, labels);
    throw usageError("no preset '" + name + "'" + (nearest.empty() ? "" : "; did you mean '" + nearest + "'?") +
                     " (dav-render --list-presets names them)");
}

std::string presetList() {
    std::string list;
    for (const presets::Preset& p : presets::kPresets) {
        char line[96];
        std::snprintf(line, sizeof line, "%-17s --%s %-7s --%s %-6s  ", p.label, units::kFreq.symbol,
                      unitText(p.freqHz, units::kFreq.unit).c_str(), units::kAmount.symbol,
                      unitText(p.amountDb, units::kAmount.unit).c_str());
        list += line + std::string(p.comment) + "\n";
    }
    return list;
}
