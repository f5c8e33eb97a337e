#include "tools/render/command/CommandLine.h"

#include <sys/stat.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "effect/ParameterUnits.h"
#include "host_binding/Opcodes.h"
#include "tools/render/LowerCase.h"
#include "tools/render/PathNames.h"
#include "tools/render/Progress.h"
#include "tools/render/Renderer.h"
#include "tools/render/ToolError.h"
#include "tools/render/command/DemoSignal.h"
#include "tools/render/command/NearestName.h"
#include "tools/render/command/ParameterValues.h"
#include "tools/render/command/ReportText.h"
#include "tools/render/format/FileTypes.h"
#include "tools/render/format/OutputFormat.h"
#include "tools/render/output/OutputAudio.h"
#include "tools/render/plugin/FreshThreads.h"
#include "tools/render/plugin/HostedPlugin.h"
#include "tools/render/plugin/PluginSearch.h"
#include "tools/render/safety/AtomicFile.h"
#include "tools/render/safety/Destination.h"
#include "tools/render/safety/KeptExisting.h"
#include "tools/render/safety/OverlapCheck.h"

namespace {

const char kUsage[] =
    "usage: dav-render [options] IN OUT           render one file (- for standard input or output)\n"
    "       dav-render [options] IN... -o DIR     render files into DIR under the same names\n"
    "       dav-render --list [--preset NAME] [--freq V] [--amount V] [--param I=V]\n"
    "       dav-render --list-presets\n"
    "       dav-render --demo[=DIR]               render the built-in demo into DIR (./dav-demo)\n"
    "       dav-render --help | --version\n";

// Written from the parameters' declaration, so that it names their ranges.
std::string footer() {
    const std::string kiloHertz = "k" + std::string(units::kFreq.unit);
    return "Values: --freq 0 to 1 or " + freqRangeText() + " (" +
           unitText(units::kFreq.lowest / 1000, kiloHertz.c_str()) + "..." +
           unitText(units::kFreq.highest / 1000, kiloHertz.c_str()) +
           "); --amount 0 to 1, off, or a level\n"
           "such as -26dB (at most " + loudestAmountText() +
           "). Output keeps the input's sample format where the type\n"
           "allows (float into FLAC becomes 24-bit).\n"
           "\n"
           "Plug-in: --plugin, else $DAV_PLUGIN, else Dav.so beside this program or in its build\n"
           "tree, in <prefix>/lib/vst/ of its installation, ~/.vst, ~/.lxvst, /usr/lib/vst.\n"
           "\n"
           "Exit status: 0 success; 1 a failure while working (a file that cannot be read or\n"
           "written, or that would be destroyed); 2 a malformed command line (an unknown\n"
           "option, a missing value, or a value that cannot be taken).\n"
           "A file is never left half-written, and an existing file is replaced only when its\n"
           "replacement is complete.";
}

// "unknown option --ammount; did you mean --amount?"
std::string unknownOption(const CLI::App& app, const std::string& typed) {
    std::vector<std::string> names;
    for (const CLI::Option* option : app.get_options()) {
        for (const std::string& name : option->get_lnames()) names.push_back("--" + name);
        for (const std::string& name : option->get_snames()) names.push_back("-" + name);
    }
    const std::string nearest = nearestName(typed.substr(0, typed.find('=')), names);
    return "unknown option " + typed + (nearest.empty() ? "" : "; did you mean " + nearest + "?") +
           " (see dav-render --help for usage)";
}

class Formatter : public CLI::Formatter {
public:
    std::string make_usage(const CLI::App*, std::string) const override { return kUsage; }
};

struct Options {
    std::vector<std::string> files;
    std::string outputDir, type, bits, plot, plugin, freq, amount, preset, demoDir;
    std::vector<std::string> parameters;
    int block = 512, jobs = 0;
    bool quiet = false, noClobber = false, airOnly = false, list = false, listPresets = false, version = false,
         demo = false;
};

struct UsageError : ToolError {
    explicit UsageError(const std::string& message) : ToolError(message, kUsage) {}
};

bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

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

void say(const std::string& text) {
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
}

// Makes an instance of the module, loaded once for the run, before any
// work: a module that makes none or lacks a parameter the settings name
// fails here. Returns the note for AMOUNT off, said once the work is done
// so that a failure stays a single line.
std::string probePlugin(const LoadedModule& module, const RenderSettings& settings) {
    HostedPlugin probe(module);
    probe.apply(settings);
    if (probe.isDav() && probe.amountOff()) return "dav-render: AMOUNT is off: Dav adds only its dither\n";
    return "";
}

// An input that cannot be read fails before any output is begun.
void checkInput(const std::string& path) {
    if (path == "-") return;
    struct stat st;
    if (stat(path.c_str(), &st) != 0) throw ToolError("cannot read '" + path + "': " + std::strerror(errno));
    if (S_ISDIR(st.st_mode)) throw ToolError("'" + path + "' is a folder, not an audio file");
}

void checkPlotName(const std::string& plot) {
    if (!plot.empty() && !endsWith(lowered(plot), ".svg"))
        throw ToolError("the plot '" + plot + "' must be an .svg file: the picture is SVG");
}

std::string skippedLine(const JobFiles& job) {
    return job.input + " -> " + job.output + ": skipped, it exists (--no-clobber)\n";
}

int renderOne(const Options& o, RenderSettings& settings) {
    settings.truePeak = settings.measure;  // only the full summary shows it
    RenderJob job{{o.files[0], o.files[1], o.plot}, "", std::nullopt};
    checkPlotName(job.plot);
    checkNoOverlap({job});
    if (job.output == "-" && isatty(STDOUT_FILENO))
        throw ToolError("standard output is a terminal; redirect it, or give an output file");
    RenderReport report;
    try {
        job.destinations = checkDestinations(job, o.noClobber);
        checkInput(job.input);
        const LoadedModule module(settings.pluginPath);
        const std::string note = probePlugin(module, settings);
        {
            Progress progress(!o.quiet, 1);
            onFreshThread([&] { report = renderJob(job, settings, module, &progress); });
        }
        say(note);
    } catch (const KeptExisting&) {
        // -n asked for exactly this, as in a batch: not a failure.
        if (!o.quiet) say(skippedLine(job));
        return 0;
    }
    if (!o.quiet) say(summary(report));
    if (!o.quiet && report.analysed) say(bandTable(report));
    say(lengthNote(report) + sampleWarnings(report));
    return 0;
}

std::string batchOutputName(const std::string& input, const std::string& dir, const std::string& type) {
    std::string name = baseNameOf(input);
    if (!type.empty()) {
        const std::size_t dot = name.rfind('.');
        if (dot != std::string::npos && dot > 0) name.erase(dot);
        name += "." + lowered(type);
    }
    return (dir.back() == '/' ? dir : dir + "/") + name;
}

// -o DIR, made when it is missing: one folder, in one that exists (a
// mistyped parent is a slip to show, not a tree to build), with the mode
// a new folder gets, 0777 less the umask. A batch that fails leaves it.
void makeOutputFolder(const std::string& dir) {
    if (mkdir(dir.c_str(), 0777) == 0 || errno == EEXIST) return;
    const int error = errno;
    std::string name = dir;
    while (name.size() > 1 && name.back() == '/') name.pop_back();
    if (error == ENOENT)
        throw ToolError("the output folder '" + dir + "' does not exist, nor does '" + directoryOf(name) +
                        "' to make it in");
    throw ToolError("cannot make the output folder '" + dir + "': " + std::strerror(error));
}

int renderBatch(const Options& o, RenderSettings& settings) {
    makeOutputFolder(o.outputDir);
    struct stat st;
    if (stat(o.outputDir.c_str(), &st) != 0)
        throw ToolError("the output folder '" + o.outputDir + "' does not exist");
    if (!S_ISDIR(st.st_mode)) throw ToolError("the output folder '" + o.outputDir + "' is not a folder");
    if (access(o.outputDir.c_str(), W_OK | X_OK) != 0)
        throw ToolError("the output folder '" + o.outputDir + "' is not writable (" + std::strerror(errno) + ")");
    std::vector<JobFiles> jobs;
    for (const std::string& input : o.files) jobs.push_back({input, batchOutputName(input, o.outputDir, o.type), ""});
    checkNoOverlap(jobs);
    const LoadedModule module(settings.pluginPath);
    const std::string note = probePlugin(module, settings);

    const int jobCount = o.jobs > 0 ? o.jobs : std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
    enum class Ending { kRendered, kSkipped, kFailed };
    struct Outcome {
        bool done = false;
        std::string text;
    };
    std::vector<Outcome> outcomes(jobs.size());
    std::mutex mutex;
    std::size_t failures = 0, skips = 0, nextToPrint = 0;
    Progress progress(!o.quiet, static_cast<int>(jobs.size()));

    // Lines come out in the order of the inputs, each as soon as it and
    // those before it are done.
    const auto finished = [&](std::size_t i, std::string text, Ending ending) {
        std::lock_guard<std::mutex> guard(mutex);
        outcomes[i].done = true;
        outcomes[i].text = std::move(text);
        failures += ending == Ending::kFailed;
        skips += ending == Ending::kSkipped;
        for (; nextToPrint < outcomes.size() && outcomes[nextToPrint].done; ++nextToPrint) {
            if (!outcomes[nextToPrint].text.empty()) progress.say(outcomes[nextToPrint].text);
            std::string().swap(outcomes[nextToPrint].text);
        }
    };
    runOnFreshThreads(
        jobs.size(), jobCount,
        [&](std::size_t i) {
            std::string text;
            Ending ending = Ending::kRendered;
            try {
                const RenderReport report = renderJob({jobs[i], "", std::nullopt}, settings, module, &progress);
                if (!o.quiet) text = summaryLine(report);
                text += lengthNote(report) + sampleWarnings(report);
            } catch (const KeptExisting&) {
                // -n asked for exactly this: not a failure.
                ending = Ending::kSkipped;
                if (!o.quiet) text = skippedLine(jobs[i]);
            } catch (const std::exception& e) {
                ending = Ending::kFailed;
                text = std::string("dav-render: ") + e.what() + "\n";
            }
            progress.fileFinished();
            finished(i, std::move(text), ending);
        },
        [&](std::size_t i, const std::exception& e) {
            progress.fileFinished();
            finished(i, "dav-render: '" + jobs[i].input + "': cannot start a thread to render it: " + e.what() + "\n",
                     Ending::kFailed);
        });
    progress.stop();
    say(note);
    if (!o.quiet || failures)
        say(std::to_string(jobs.size() - failures - skips) + " of " + std::to_string(jobs.size()) +
            " file(s) rendered into " + o.outputDir + (skips ? ", " + std::to_string(skips) + " skipped" : "") +
            (failures ? ", " + std::to_string(failures) + " failed\n" : "\n"));
    return failures ? 1 : 0;
}

int renderDemo(const Options& o, RenderSettings& settings) {
    const std::string dir = o.demoDir.empty() ? "dav-demo" : o.demoDir;
    if (mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST)
        throw ToolError("cannot make the folder '" + dir + "': " + std::strerror(errno));
    RenderJob job{{"", dir + "/dav-demo-wet.wav", o.plot.empty() ? dir + "/dav-demo-spectrum.svg" : o.plot},
                  "dav-demo-dry.wav", std::nullopt};
    const std::string dryPath = dir + "/dav-demo-dry.wav";
    checkPlotName(job.plot);
    const Destination dryDestination = checkDestination(dryPath, o.noClobber);
    job.destinations = checkDestinations(job, o.noClobber);
    // Audible settings unless the user chose others.
    if (settings.freq < 0) settings.freq = 0.5f;
    if (settings.amount < 0) settings.amount = 1.0f;
    const LoadedModule module(settings.pluginPath);
    const std::string note = probePlugin(module, settings);

    const DemoSignal demo = makeDemoSignal();
    OutputAudio dry(dryDestination, 2, DemoSignal::kSampleRate, SF_FORMAT_WAV | SF_FORMAT_PCM_24);
    dry.write(demo.interleaved.data(), demo.frames());
    dry.finish();
    job.input = dry.file()->temporaryPath();
    RenderReport report;
    {
        Progress progress(!o.quiet, 1);
        onFreshThread([&] { report = renderJob(job, settings, module, &progress); });
    }
    dry.file()->commit();
    if (!o.quiet) {
        std::printf("Dav demo: %.1f s of dull drums and a chord, FREQ %s Hz, AMOUNT %s dB\n",
                    static_cast<double>(report.frames) / DemoSignal::kSampleRate, report.freqText.c_str(),
                    report.amountText.c_str());
        std::printf("wrote %s, %s and %s\n\n", dryPath.c_str(), job.output.c_str(), job.plot.c_str());
        std::fputs(bandTable(report).c_str(), stdout);
    }
    say(note);
    say(sampleWarnings(report));
    return 0;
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

}  // namespace

int runCommandLine(int argc, char** argv) {
    if (argc <= 1) {
        std::fputs(kUsage, stderr);
        std::fputs("run 'dav-render --help' for the options\n", stderr);
        return ToolError::kUsage;
    }
    Options o;
    CLI::App app("dav-render runs the Dav plug-in over audio files as a music host does.", "dav-render");
    app.formatter(std::make_shared<Formatter>());
    app.footer(footer());
    app.get_formatter()->column_width(28);
    app.add_option("files", o.files, "input and output files, or inputs with -o")->type_name("FILE");

    const char* dav = "Dav's settings";
    app.add_option("--freq", o.freq, "corner: 0 to 1, or " + freqRangeText())->type_name("V")->group(dav);
    app.add_option("--amount", o.amount, "added air: 0 to 1, off, or down from " + loudestAmountText())->type_name("V")->group(dav);
    app.add_option("--preset", o.preset, "start from a preset (--list-presets); --freq and --amount override it")
        ->type_name("NAME")->group(dav);
    app.add_option("--param", o.parameters, "set parameter INDEX of any module to VALUE (0 to 1)")
        ->type_name("INDEX=VALUE")->allow_extra_args(false)->group(dav);
    app.add_option("--plugin", o.plugin, "the plug-in module to load (default: see below)")->type_name("PATH")->group(dav);
    app.add_option("--block", o.block, "frames per processing call (default 512)")->type_name("N")->group(dav);

    const char* output = "Output";
    app.add_option("-o,--output-dir", o.outputDir, "render every input into DIR under its own name")
        ->type_name("DIR")->group(output);
    std::vector<std::string> types;
    for (const char* const* t = fileTypeNames(); *t; ++t) types.push_back(*t);
    app.add_option("-t,--type", o.type, "output type; needed for - (wav, flac or au)")
        ->type_name("TYPE")->check(CLI::IsMember(types, CLI::ignore_case))->group(output);
    app.add_option("-b,--bits", o.bits, "sample format: 16, 24, 32 or float (default: the input's)")
        ->type_name("B")->check(CLI::IsMember({"16", "24", "32", "float"}))->group(output);
    app.add_flag("--air-only", o.airOnly, "write only what Dav adds (wet minus dry)")->group(output);
    app.add_flag("-n,--no-clobber", o.noClobber, "never replace an existing file")->group(output);
    app.add_option("--plot", o.plot, "also draw the dry, wet and added spectra as SVG")->type_name("FILE.svg")->group(output);

    const char* running = "Running";
    app.add_option("-j,--jobs", o.jobs, "files rendered at once with -o (default: one per core)")
        ->type_name("N")->group(running);
    app.add_flag("-q,--quiet", o.quiet, "no progress line and no summary")->group(running);

    const char* other = "Other modes";
    app.add_flag("--list", o.list, "show the parameters as a host's generic view shows them")->group(other);
    app.add_flag("--list-presets", o.listPresets, "name the presets and their settings")->group(other);
    app.add_option("--demo", o.demoDir, "render the built-in demo into DIR (default ./dav-demo)")
        ->type_name("[=DIR]")->expected(0, 1)->group(other);
    app.add_flag("--version", o.version, "print the versions of the tool and the plug-in")->group(other);
    app.set_help_flag("-h,--help", "print this help")->group(other);

    // An empty value (an unset shell variable, a stray "") is a slip, never
    // "not given": it would silently drop what the user meant to set.
    const CLI::Validator notEmpty(
        [](std::string& value) { return value.empty() ? std::string("an empty value is not taken") : std::string(); },
        "");
    for (CLI::Option* option : app.get_options())
        if (option->get_expected_min() > 0 && !option->get_positional()) option->check(notEmpty);
    // Unknown options are left over rather than refused by the parser, so
    // that the refusal can name the option most likely meant.
    app.allow_extras();
    try {
        app.parse(argc, argv);
        if (!app.remaining().empty()) throw UsageError(unknownOption(app, app.remaining().front()));
    } catch (const CLI::CallForHelp&) {
        std::cout << app.help();
        return 0;
    } catch (const CLI::ParseError& e) {
        std::string message = e.what();
        std::fprintf(stderr, "dav-render: %s (see dav-render --help for usage)\n", message.c_str());
        return ToolError::kUsage;
    }
    o.demo = app.count("--demo") > 0;

    if (o.version) return printVersions(o.plugin);
    const int modes = o.list + o.demo + o.listPresets;
    if (modes > 1) throw UsageError("--list, --list-presets and --demo go alone");
    if (modes && !o.files.empty())
        throw UsageError(std::string(o.list ? "--list" : o.demo ? "--demo" : "--list-presets") + " takes no files");
    if (o.listPresets) {
        std::fputs(presetList().c_str(), stdout);
        return 0;
    }
    if (!modes) {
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
    if (app.count("--jobs") && (o.jobs < 1 || o.jobs > 128)) throw ToolError("bad value for --jobs: " + std::to_string(o.jobs) + " (give 1 to 128)", ToolError::kUsage);

    RenderSettings settings = settingsOf(o);
    settings.pluginPath = findPlugin(o.plugin);
    if (o.list) {
        const LoadedModule module(settings.pluginPath);
        HostedPlugin plugin(module);
        plugin.apply(settings);
        plugin.printGenericView(std::cout);
        return 0;
    }
    if (o.demo) return renderDemo(o, settings);
    if (!o.outputDir.empty()) return renderBatch(o, settings);
    return renderOne(o, settings);
}
