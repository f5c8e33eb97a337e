// Everything measured while a file renders, for the report and the plot:
// peaks, clipped and non-finite samples, loudness, the output's true peak
// and the long-term spectra of the dry, wet and added signals.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tools/render/RenderReport.h"
#include "tools/render/RenderSettings.h"
#include "tools/render/measure/FrequencyLevels.h"
#include "tools/render/measure/LevelPlot.h"
#include "tools/render/measure/Measurements.h"

class RenderMeters {
public:
    // Loudness and true peak as the settings ask; the spectra when
    // `spectra` (for a plot). `outputFormat` tells what counts as clipped.
    RenderMeters(const RenderSettings& settings, bool spectra, int channels, int rate, int outputFormat);

    // One chunk of interleaved frames: the input, the plug-in's output, what
    // is written (the output or the air), and the air (wet minus dry; read
    // only with spectra).
    void add(const float* dry, const float* wet, const float* written, const float* air, std::size_t frames);
    // The index of the first NaN or infinite sample written, or -1.
    std::int64_t firstNonFinite() const { return out_.firstNonFinite; }

    // After the last chunk: fills the report's measures (the bands around
    // report.cornerHz).
    void finish(RenderReport& report);
    // The spectra as a picture; after finish(), with spectra only.
    std::string plot(const PlotSettings& about) const;

private:
    int channels_;
    bool clips_;
    SampleStats in_, out_;
    std::unique_ptr<Loudness> dryLoudness_, wetLoudness_, outLoudness_;
    std::unique_ptr<TruePeak> truePeak_;
    std::unique_ptr<FrequencyLevels> drySpectrum_, wetSpectrum_, airSpectrum_;
    std::vector<float> scratch_;
};
