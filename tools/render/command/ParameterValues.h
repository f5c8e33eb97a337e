// Parameter values as a user types them: normalised (0 to 1, as a host
// sends them) or in the units the plug-in shows (Hz for FREQ, dB or "off"
// for AMOUNT).
#pragma once

#include <string>

#include "effect/Presets.h"
#include "tools/render/RenderSettings.h"

// Each throws ToolError naming the option and value when it is not a number,
// has another unit, or lies outside the plug-in's range. AMOUNT's off is
// "off" or "-oo", as the plug-in shows it, in any case.
float parseFreq(const std::string& text);
float parseAmount(const std::string& text);

// The preset a user names, in any case; throws ToolError with the nearest
// preset's name when none has that name.
const presets::Preset& presetNamed(const std::string& name);
// One line a preset: its name, its setting and what it is for.
std::string presetList();

// A value as the options take it and help and messages write it:
// "5000Hz", "-20dB".
std::string unitText(double value, const char* unit);
// FREQ's range in hertz, "5000Hz to 8000Hz", and AMOUNT's loudest, "-20dB".
std::string freqRangeText();
std::string loudestAmountText();

// "INDEX=VALUE" for --param: any parameter of any module, VALUE 0 to 1.
ParameterSetting parseParameterSetting(const std::string& text);
