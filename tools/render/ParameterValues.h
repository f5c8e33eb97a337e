// Parameter values as a user types them: normalised (0 to 1, as a host
// sends them) or in the units the plug-in shows (Hz for FREQ, dB or "off"
// for AMOUNT), mapped to the normalised value with the plug-in's mapping.
#pragma once

#include <string>

// Each throws ToolError naming the option and value when it is not a number,
// has another unit, or lies outside the plug-in's range.
float parseFreq(const std::string& text);
float parseAmount(const std::string& text);
