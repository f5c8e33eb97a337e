// A picture of two long-term spectra, dry and wet, on a log-frequency axis
// with the corner frequency marked, as an SVG file.
#pragma once

#include <string>

class FrequencyLevels;

// Writes the picture to `path` (atomically); throws ToolError on failure.
void writeLevelPlot(const std::string& path, const FrequencyLevels& dry, const FrequencyLevels& wet,
                       double cornerHz, const std::string& title);
