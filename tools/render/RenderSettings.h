// What the command line asks of every file it renders: the parameters to
// set, how to host the plug-in, and what to write and measure.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/render/format/OutputFormat.h"

// One parameter set by its index (--param): any parameter of any module,
// normalised.
struct ParameterSetting {
    std::int32_t index;
    float value;
};

struct RenderSettings {
    std::string pluginPath;     // the module, found by findPlugin()
    float freq = -1.0f;         // normalised; below 0 keeps the plug-in's default
    float amount = -1.0f;
    std::vector<ParameterSetting> parameters;  // --param, after FREQ and AMOUNT
    int blockSize = 512;
    bool airOnly = false;       // write wet minus dry
    SampleBits bits = SampleBits::kInput;
    std::string type;           // -t, or empty: from the output's name or the input
    bool noClobber = false;
    bool measure = true;        // peaks and loudness for the report
    bool truePeak = false;      // and the output's true peak (costly: 4 times oversampled)
    // Reading, writing and the meters each on a thread of their own beside
    // the plug-in's, for a long file; a batch's jobs run side by side instead.
    bool stagesBeside = true;
    // Where WAV's and AIFF's 32-bit sizes end (OutputFormat.h). Never set by
    // the command line: tests lower it, to reach it without gigabytes.
    std::uint64_t sizeLimit = kThirtyTwoBitEnd;
};
