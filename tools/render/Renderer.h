// Runs the plug-in over audio, hosted through our host layer exactly as a
// music host runs it: open, sample rate, block size, switch on, blocks of
// processReplacing, switch off, close.
#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>

#include "host/Host.h"

struct RenderSettings {
    std::string pluginPath;     // empty: the Dav.so built beside this program
    float freq = -1.0f;         // normalised; below 0 keeps the plug-in's default
    float amount = -1.0f;
    int blockSize = 512;
    bool progress = true;       // a bar on stderr, when stderr is a terminal
    bool analyse = false;       // measure the spectra for the report
    std::string plotPath;       // an SVG picture of the spectra, when not empty
};

struct BandLevels {
    double belowCorner, cornerTo12k, above12k;  // dB, mean square
};

struct RenderReport {
    double cornerHz = 0;
    std::string freqText, amountText;  // the plug-in's displays, as set for the render
    std::int64_t frames = 0;
    BandLevels dry{}, wet{};
};

// One loaded module with one instance, closed and unloaded on destruction.
class LoadedPlugin {
public:
    explicit LoadedPlugin(const std::string& path);  // throws ToolError
    ~LoadedPlugin();
    PluginInstance& instance() { return *instance_; }
    // Sets the parameters the settings name.
    void apply(const RenderSettings& settings);
    // A text request's answer (parameter name, label, display, program name).
    std::string text(std::int32_t opcode, std::int32_t index = 0);
    // The corner the plug-in shows for FREQ, in Hz.
    double cornerHz();
    // The generic view a host shows: program name, then one line a parameter.
    void printGenericView(std::ostream& out);

private:
    std::unique_ptr<PluginModule> module_;
    Host host_;
    std::unique_ptr<PluginInstance> instance_;
};

// The Dav.so next to this program (or one folder up, as in a build tree).
std::string defaultPluginPath();

RenderReport renderFile(const std::string& inputPath, const std::string& outputPath,
                        const RenderSettings& settings);
