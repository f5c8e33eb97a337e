// Everything measured while a file renders, for the report and the plot:
// peaks, clipped and non-finite samples, loudness, the output's true peak
// and the long-term spectra of the dry, wet and added signals. The sample
// scans run where the samples pass (both before a chunk is written, on the
// writer's thread: the reader's must touch nothing a failed job frees,
// Renderer.cpp); the costly meters each take every chunk on their own
// and may run on threads of their own, beside the render (Renderer.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tools/render/RenderReport.h"
#include "tools/render/RenderSettings.h"
#include "tools/render/measure/FrequencyLevels.h"
#include "tools/render/measure/LevelPlot.h"
#include "tools/render/measure/Loudness.h"
#include "tools/render/measure/Measurements.h"
#include "tools/render/measure/TruePeak.h"

// One chunk of interleaved frames: the input, the plug-in's output, what
// is written (the output or the air) and the air (wet minus dry; there only
// with spectra).
struct MeteredChunk {
    const float* dry;
    const float* wet;
    const float* written;
    const float* air;
    std::size_t frames;
};

class RenderMeters {
public:
    // Loudness and true peak as the settings ask; the spectra when
    // `spectra` (for a plot). `outputFormat` tells what counts as clipped.
    RenderMeters(const RenderSettings& settings, bool spectra, int channels, int rate, int outputFormat);

    // A chunk's input, and what is written, before it is.
    void scanInput(const float* dry, std::size_t frames) { in_.add(dry, frames * channels_); }
    void scanOutput(const float* written, std::size_t frames) { out_.add(written, frames * channels_); }
    // The index of the first NaN or infinite sample written, or -1.
    std::int64_t firstNonFinite() const { return out_.firstNonFinite; }

    // The meters: each takes every chunk in order, on any one thread.
    std::size_t meterCount() const { return meters_.size(); }
    void measure(std::size_t meter, const MeteredChunk& chunk) { meters_[meter](chunk); }

    // After the last chunk: fills the report's measures (the bands around
    // report.cornerHz).
    void finish(RenderReport& report);
    // The spectra as a picture; after finish(), with spectra only.
    std::string plot(const PlotSettings& about) const;

private:
    int channels_;
    bool clips_;
    SampleStats in_, out_;
    std::unique_ptr<Loudness> loudness_, outLoudness_;  // the dry and wet signals; the air alone
    std::unique_ptr<TruePeak> truePeak_;
    std::unique_ptr<FrequencyLevels> drySpectrum_, wetSpectrum_, airSpectrum_;
    std::vector<float> scratch_;
    std::vector<std::function<void(const MeteredChunk&)>> meters_;
};
