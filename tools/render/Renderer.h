// Runs a plug-in over audio files, hosted through our host layer exactly as
// a music host runs it: open, sample rate, block size, switch on, blocks of
// processReplacing, switch off, close. Files of more than two channels go
// in pairs, each pair through its own instance on its own thread.
#pragma once

#include <string>

#include "tools/render/RenderReport.h"
#include "tools/render/RenderSettings.h"
#include "tools/render/plugin/HostedPlugin.h"

class Progress;

// One input and its outputs, which succeed or fail together.
struct RenderJob {
    std::string input, output, plot;  // "-" for standard input or output
    std::string inputName;            // how to name the input (the demo's temporary file)
};

// Renders one job through instances of `module` on the calling thread,
// which must be fresh (see FreshThreads.h) for the file to render the same
// alone or in a batch.
RenderReport renderJob(const RenderJob& job, const RenderSettings& settings, const LoadedModule& module,
                       Progress* progress);
