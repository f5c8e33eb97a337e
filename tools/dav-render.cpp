// dav-render: runs the Dav plug-in over audio files as a music host would,
// or, with no arguments, renders a built-in demo and shows what changed.
#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <unistd.h>
#include <vector>

#include "host_binding/Opcodes.h"
#include "tools/render/AtomicFile.h"
#include "tools/render/AudioFiles.h"
#include "tools/render/DemoSignal.h"
#include "tools/render/ParameterValues.h"
#include "tools/render/Renderer.h"
#include "tools/render/ToolError.h"

namespace {

const char kUsage[] =
    "usage: dav-render IN OUT [--freq V] [--amount V] [--block N] [--plot FILE.svg] [--quiet]\n"
    "       dav-render --list [--freq V] [--amount V]\n"
    "       dav-render [--demo [DIR]] [--plot FILE.svg]\n"
    "options:\n"
    "  --freq V      corner: 0 to 1, or 5000Hz to 8000Hz\n"
    "  --amount V    added air: 0 to 1, off, or a level such as -26dB (at most -20dB)\n"
    "  --block N     frames per processing call (default 512)\n"
    "  --plot FILE   write the dry and wet long-term spectra as an SVG picture\n"
    "  --plugin PATH load another module instead of the Dav.so beside this program\n"
    "  --quiet       no progress bar\n";

struct Options {
    enum class Mode { kRender, kList, kDemo } mode = Mode::kDemo;
    std::vector<std::string> files;
    std::string demoDir = ".";
    RenderSettings settings;
};

int parseBlock(const std::string& text) {
    char* end = nullptr;
    errno = 0;
    const long n = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end || errno || n < 1 || n > 65536)
        throw ToolError("bad value for --block: '" + text + "' (give 1 to 65536 frames)");
    return static_cast<int>(n);
}

Options parse(int argc, char** argv) {
    Options o;
    bool demoAsked = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) throw ToolError(arg + " needs a value\n" + kUsage, ToolError::kUsage);
            return argv[++i];
        };
        if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            std::exit(0);
        } else if (arg == "--freq") {
            o.settings.freq = parseFreq(value());
        } else if (arg == "--amount") {
            o.settings.amount = parseAmount(value());
        } else if (arg == "--block") {
            o.settings.blockSize = parseBlock(value());
        } else if (arg == "--plot") {
            o.settings.plotPath = value();
        } else if (arg == "--plugin") {
            o.settings.pluginPath = value();
        } else if (arg == "--quiet" || arg == "-q") {
            o.settings.progress = false;
        } else if (arg == "--list") {
            o.mode = Options::Mode::kList;
        } else if (arg == "--demo") {
            demoAsked = true;
            if (i + 1 < argc && argv[i + 1][0] != '-') o.demoDir = argv[++i];
        } else if (arg.size() > 1 && arg[0] == '-') {
            throw ToolError("unknown option " + arg + "\n" + kUsage, ToolError::kUsage);
        } else {
            o.files.push_back(arg);
        }
    }
    if (o.mode == Options::Mode::kList) {
        if (demoAsked || !o.files.empty())
            throw ToolError(std::string("--list takes no files\n") + kUsage, ToolError::kUsage);
    } else if (!o.files.empty()) {
        if (demoAsked || o.files.size() != 2)
            throw ToolError(std::string("give one input and one output file\n") + kUsage,
                            ToolError::kUsage);
        o.mode = Options::Mode::kRender;
    }
    return o;
}

std::string trimmed(std::string text) {
    while (!text.empty() && text.front() == ' ') text.erase(text.begin());
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

void printBands(const RenderReport& r) {
    const auto row = [](const char* name, double dry, double wet) {
        std::printf("%-20s %8.1f dB %8.1f dB %+8.1f dB\n", name, dry, wet, wet - dry);
    };
    char below[32], middle[32];
    std::snprintf(below, sizeof below, "below %.0f Hz", r.cornerHz);
    std::snprintf(middle, sizeof middle, "%.0f Hz to 12 kHz", r.cornerHz);
    std::printf("%-20s %11s %11s %11s\n", "band", "dry", "wet", "change");
    row(below, r.dry.belowCorner, r.wet.belowCorner);
    row(middle, r.dry.cornerTo12k, r.wet.cornerTo12k);
    row("above 12 kHz", r.dry.above12k, r.wet.above12k);
}

int runDemo(Options& o) {
    if (mkdir(o.demoDir.c_str(), 0777) != 0 && errno != EEXIST)
        throw ToolError("cannot make the folder '" + o.demoDir + "': " + std::strerror(errno));
    const std::string dryPath = o.demoDir + "/dav-demo-dry.wav";
    const std::string wetPath = o.demoDir + "/dav-demo-wet.wav";
    if (o.settings.plotPath.empty()) o.settings.plotPath = o.demoDir + "/dav-demo-spectrum.svg";
    // Audible settings unless the user chose others.
    if (o.settings.freq < 0) o.settings.freq = 0.5f;
    if (o.settings.amount < 0) o.settings.amount = 1.0f;

    const DemoSignal demo = makeDemoSignal();
    OutputAudio dry(dryPath, 2, DemoSignal::kSampleRate, SF_FORMAT_WAV | SF_FORMAT_PCM_24);
    dry.write(demo.interleaved.data(), demo.frames());
    dry.commit();

    o.settings.analyse = true;
    const RenderReport report = renderFile(dryPath, wetPath, o.settings);
    std::printf("Dav demo: %.1f s of dull drums and a chord, FREQ %s Hz, AMOUNT %s dB\n",
                static_cast<double>(report.frames) / DemoSignal::kSampleRate,
                trimmed(report.freqText).c_str(), trimmed(report.amountText).c_str());
    std::printf("wrote %s, %s and %s\n\n", dryPath.c_str(), wetPath.c_str(),
                o.settings.plotPath.c_str());
    printBands(report);
    return 0;
}

int run(int argc, char** argv) {
    Options o = parse(argc, argv);
    switch (o.mode) {
    case Options::Mode::kList: {
        LoadedPlugin plugin(o.settings.pluginPath.empty() ? defaultPluginPath() : o.settings.pluginPath);
        plugin.apply(o.settings);
        plugin.printGenericView(std::cout);
        return 0;
    }
    case Options::Mode::kRender: {
        o.settings.analyse = !o.settings.plotPath.empty();
        const RenderReport report = renderFile(o.files[0], o.files[1], o.settings);
        if (o.settings.analyse) printBands(report);
        return 0;
    }
    case Options::Mode::kDemo:
    default: return runDemo(o);
    }
}

extern "C" void onInterrupt(int signal) {
    AtomicFile::removeAllPending();
    _exit(128 + signal);
}

}  // namespace

int main(int argc, char** argv) {
    std::signal(SIGINT, onInterrupt);
    std::signal(SIGTERM, onInterrupt);
    std::signal(SIGHUP, onInterrupt);
    try {
        return run(argc, argv);
    } catch (const ToolError& e) {
        std::cerr << "dav-render: " << e.what() << '\n';
        return e.status;
    } catch (const std::exception& e) {
        std::cerr << "dav-render: " << e.what() << '\n';
        return 1;
    }
}
