// A picture of long-term spectra, dry, wet and the added air (wet minus
// dry), as an SVG document: fractional-octave levels on a log-frequency
// axis, with the settings and the corner frequency marked.
#pragma once

#include <string>
#include <vector>

class FrequencyLevels;

struct PlotSettings {
    std::string title;     // "long-term spectrum of song.wav"
    std::string settings;  // "FREQ 6500 Hz, AMOUNT -26.0 dB", or empty
    double cornerHz = 0;   // 0: none to mark
};

std::string levelPlotSvg(const FrequencyLevels& dry, const FrequencyLevels& wet, const FrequencyLevels& air,
                         const PlotSettings& settings);

// The mean square within each band [centre / 2^(w/2), centre * 2^(w/2)]
// (w = `octaves`), from a one-sided power spectrum whose bin k lies at
// k·binHz: the power between bin centres is taken as changing linearly,
// so that bands narrower than a bin change smoothly with their centre.
std::vector<double> fractionalOctaveLevels(const std::vector<double>& power, double binHz,
                                           const std::vector<double>& centres, double octaves);
