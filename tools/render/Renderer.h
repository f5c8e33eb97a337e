// Runs a plug-in over audio files, hosted through our host layer exactly as
// a music host runs it: open, sample rate, block size, switch on, blocks of
// processReplacing, switch off, close. Files of more than two channels go
// in pairs, each pair through its own instance on its own thread.
#pragma once

#include <cstdint>
#include <string>

#include "tools/render/RenderSettings.h"
#include "tools/render/plugin/HostedPlugin.h"

class Progress;

// One input and its outputs, which succeed or fail together.
struct RenderJob {
    std::string input, output, plot;  // "-" for standard input or output
    std::string inputName;            // how to name the input (the demo's temporary file)
};

struct BandLevels {
    // Mean square in dB; NaN for a band the rate does not reach, -inf for silence.
    double belowCorner, cornerTo12k, above12k;
};

struct RenderReport {
    std::string input, output;
    int sampleRate = 0, channels = 0;
    std::int64_t frames = 0;
    int inputFormat = 0, outputFormat = 0;
    double seconds = 0;              // wall-clock time of the render
    double peakIn = 0, peakOut = 0;  // linear
    double truePeakOut;              // linear, between the samples; NaN where not measured
    double lufsIn, lufsWet, lufsOut; // NaN where not measured
    std::int64_t clipped = -1;       // -1 for outputs that do not clip
    std::int64_t nonFinite = 0;      // NaN and infinite samples written (float holds them)
    std::int64_t hugeIn = 0;         // input samples beyond kHugeSample (Measurements.h), infinities too
    bool decoded = false;            // a compressed input, written as 24-bit samples
    std::string openLength;          // how the input's header left its length open (read to the end), or empty
    bool measured = false;
    bool dav = false;                // the module is Dav: the fields below mean something
    double cornerHz = 0;
    std::string freqText, amountText;  // as the plug-in shows them
    bool analysed = false;
    BandLevels dry{}, wet{};
};

// Renders one job through instances of `module` on the calling thread,
// which must be fresh (see FreshThreads.h) for the file to render the same
// alone or in a batch.
RenderReport renderJob(const RenderJob& job, const RenderSettings& settings, const LoadedModule& module,
                       Progress* progress);
