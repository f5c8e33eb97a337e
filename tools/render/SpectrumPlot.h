// A picture of two long-term spectra, dry and wet, on a log-frequency axis
// with the corner frequency marked, as an SVG file.
#pragma once

#include <string>

class Spectrum;

// Writes the picture to `path` (atomically); throws ToolError on failure.
void writeSpectrumPlot(const std::string& path, const Spectrum& dry, const Spectrum& wet,
                       double cornerHz, const std::string& title);
