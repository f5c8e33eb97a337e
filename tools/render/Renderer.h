// Runs a plug-in over audio files, hosted through our host layer exactly as
// a music host runs it: open, sample rate, block size, switch on, blocks of
// processReplacing, switch off, close. Files of more than two channels go
// in pairs, each pair through its own instance on its own thread.
#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "host/Host.h"
#include "tools/render/AudioFiles.h"
#include "tools/render/ParameterValues.h"

class Progress;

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
};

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
    bool measured = false;
    bool dav = false;                // the module is Dav: the fields below mean something
    double cornerHz = 0;
    std::string freqText, amountText;  // as the plug-in shows them
    bool analysed = false;
    BandLevels dry{}, wet{};
};

// One loaded module with one instance, closed and unloaded on destruction.
class LoadedPlugin {
public:
    explicit LoadedPlugin(const std::string& path);  // throws ToolError
    ~LoadedPlugin();
    PluginInstance& instance() { return *instance_; }
    // Sets the parameters the settings name; throws ToolError for an index
    // the module does not have.
    void apply(const RenderSettings& settings);
    // A text request's answer (parameter name, label, display, program name).
    std::string text(std::int32_t opcode, std::int32_t index = 0);
    // Whether this is Dav (FREQ and AMOUNT), whose units the tool knows.
    bool isDav();
    // The corner the plug-in shows for FREQ, in Hz.
    double cornerHz();
    // The generic view a host shows: program name, then one line a parameter.
    void printGenericView(std::ostream& out);

private:
    std::unique_ptr<PluginModule> module_;
    Host host_;
    std::unique_ptr<PluginInstance> instance_;
};

// The module to load: `given` (--plugin), else $DAV_PLUGIN, else the first
// Dav.so among pluginSearchPlaces(). Throws ToolError naming every place
// it looked.
std::string findPlugin(const std::string& given);
std::vector<std::string> pluginSearchPlaces();

// Renders one job on the calling thread, which must be fresh (see
// FreshThreads.h) for the file to render the same alone or in a batch.
RenderReport renderJob(const RenderJob& job, const RenderSettings& settings, Progress* progress);
