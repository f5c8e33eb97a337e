#include "tools/render/command/CommandLine.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>

#include "effect/ParameterUnits.h"
#include "host_binding/Opcodes.h"
#include "tools/render/RenderSettings.h"
#include "tools/render/ToolError.h"
#include "tools/render/command/Options.h"
#include "tools/render/command/ParameterValues.h"
#include "tools/render/command/RenderBatch.h"
#include "tools/render/command/RenderDemo.h"
#include "tools/render/command/RenderOne.h"
#include "tools/render/format/FileTypes.h"
#include "tools/render/format/OutputFormat.h"
#include "tools/render/plugin/HostedPlugin.h"
#include "tools/render/plugin/PluginSearch.h"

namespace {

SampleBits bitsNamed(const std::string& text) {
    if (text.empty()) return SampleBits::kInput;
    if (text == "16") return SampleBits::k16;
    if (text == "24") return SampleBits::k24;
    if (text == "32") return SampleBits::k32;
    return SampleBits::kFloat;
}

RenderSettings settingsOf(const Options& o) {
    RenderSettings s;
    // A preset's values, each unless the command line gives its own.
    if (!o.preset.empty()) {
        const presets::Preset& preset = presetNamed(o.preset);
        s.freq = units::freqValueForHz(preset.freqHz);
        s.amount = units::amountValueForDb(preset.amountDb);
    }
    if (!o.freq.empty()) s.freq = parseFreq(o.freq);
    if (!o.amount.empty()) s.amount = parseAmount(o.amount);
    for (const std::string& p : o.parameters) s.parameters.push_back(parseParameterSetting(p));
    if (o.block < 1 || o.block > 65536)
        throw ToolError("bad value for --block: " + std::to_string(o.block) + " (give 1 to 65536 frames)", ToolError::kUsage);
    s.blockSize = o.block;
    s.airOnly = o.airOnly;
    s.bits = bitsNamed(o.bits);
    s.type = o.type;
    s.noClobber = o.noClobber;
    s.measure = !o.quiet;
    return s;
}

// --list, --list-presets and --demo go alone, and take no files.
void checkModes(const Options& o) {
    const int modes = o.list + o.demo + o.listPresets;
    if (modes > 1) throw UsageError("--list, --list-presets and --demo go alone");
    if (modes && !o.files.empty())
        throw UsageError(std::string(o.list ? "--list" : o.demo ? "--demo" : "--list-presets") + " takes no files");
}

// A render's files: an input and an output, or inputs and -o DIR, and the
// type of a stream out.
void checkFiles(const Options& o) {
    if (o.files.empty()) throw UsageError("give an input and an output file, or inputs and -o DIR (see --help for usage)");
    if (o.outputDir.empty() && o.files.size() != 2)
        throw UsageError(o.files.size() == 1 ? "give an output file after '" + o.files[0] + "', or -o DIR (see --help for usage)"
                                             : "more than one input needs -o DIR (see --help for usage)");
    if (!o.outputDir.empty() && std::count(o.files.begin(), o.files.end(), "-"))
        throw UsageError("standard input (-) has no name to write under in -o DIR; give IN OUT");
    if (!o.outputDir.empty() && !o.plot.empty()) throw UsageError("--plot takes one input, not -o DIR");
    if (o.outputDir.empty() && o.files[1] == "-") {
        FileType type;
        if (o.type.empty()) throw UsageError("standard output (-) needs -t wav, flac or au");
        if (fileTypeNamed(o.type, type) && !streamable(type))
            throw UsageError("standard output (-) takes -t wav, flac or au, not " + o.type);
    }
}

int printVersions(const std::string& pluginGiven) {
    std::printf("dav-render %s\n", DAV_VERSION);
    try {
        const std::string path = findPlugin(pluginGiven);
        const LoadedModule module(path);
        HostedPlugin plugin(module);
        const auto vendorVersion = plugin.instance().dispatch(effGetVendorVersion);
        std::printf("plug-in: %s, version %d", path.c_str(), plugin.instance().effect()->version);
        if (vendorVersion) std::printf(" (vendor version %ld)", static_cast<long>(vendorVersion));
        std::printf("\n");
    } catch (const ToolError& e) {
        std::printf("plug-in: %s\n", e.what());
    }
    return 0;
}

// The parameters as a host's generic view shows them, the settings applied.
int listParameters(const RenderSettings& settings) {
    const LoadedModule module(settings.pluginPath);
    HostedPlugin plugin(module);
    plugin.apply(settings);
    plugin.printGenericView(std::cout);
    return 0;
}

}  // namespace

int runCommandLine(int argc, char** argv) {
    if (argc <= 1) {
        std::fputs(kUsage, stderr);
        std::fputs("run 'dav-render --help' for the options\n", stderr);
        return ToolError::kUsage;
    }
    Options o;
    if (const std::optional<int> status = parseOptions(argc, argv, o)) return *status;

    if (o.version) return printVersions(o.plugin);
    checkModes(o);
    if (o.listPresets) {
        std::fputs(presetList().c_str(), stdout);
        return 0;
    }
    if (!o.list && !o.demo) checkFiles(o);
    if (o.jobsGiven && (o.jobs < 1 || o.jobs > 128))
        throw ToolError("bad value for --jobs: " + std::to_string(o.jobs) + " (give 1 to 128)", ToolError::kUsage);

    RenderSettings settings = settingsOf(o);
    settings.pluginPath = findPlugin(o.plugin);
    if (o.list) return listParameters(settings);
    if (o.demo) return renderDemo(o, settings);
    if (!o.outputDir.empty()) return renderBatch(o, settings);
    return renderOne(o, settings);
}
