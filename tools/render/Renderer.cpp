#include "tools/render/Renderer.h"

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "host_binding/Opcodes.h"
#include "tools/render/AudioFiles.h"
#include "tools/render/FrequencyLevels.h"
#include "tools/render/LevelPlot.h"
#include "tools/render/ToolError.h"

namespace {

bool exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

class ProgressBar {
public:
    ProgressBar(bool enabled, std::int64_t total) : enabled_(enabled && total > 0), total_(total) {}
    ~ProgressBar() {
        if (enabled_ && shown_ >= 0) std::fputs("\r\033[K", stderr);
    }
    void update(std::int64_t done) {
        if (!enabled_) return;
        const int percent = static_cast<int>(100 * done / total_);
        if (percent == shown_) return;
        shown_ = percent;
        char bar[41];
        for (int i = 0; i < 40; ++i) bar[i] = i < percent * 40 / 100 ? '#' : '-';
        bar[40] = 0;
        std::fprintf(stderr, "\rrendering [%s] %3d%%", bar, percent);
        std::fflush(stderr);
    }

private:
    bool enabled_;
    std::int64_t total_;
    int shown_ = -1;
};

BandLevels bandsOf(const FrequencyLevels& s, double cornerHz) {
    return {s.bandLevelDb(0, cornerHz), s.bandLevelDb(cornerHz, 12000),
            s.bandLevelDb(12000, s.sampleRate())};
}

}  // namespace

std::string defaultPluginPath() {
    char self[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n > 0) {
        self[n] = 0;
        std::string dir(self);
        dir = dir.substr(0, dir.rfind('/'));
        for (const std::string& candidate :
             {dir + "/Dav.so", dir + "/../Dav.so", dir + "/../lib/dav/Dav.so"})
            if (exists(candidate)) return candidate;
    }
    return "Dav.so";
}

LoadedPlugin::LoadedPlugin(const std::string& path) {
    std::string error;
    module_ = PluginModule::load(path, error);
    if (!module_) throw ToolError("cannot load the plug-in '" + path + "': " + error);
    instance_ = host_.instantiate(module_->entry());
    if (!instance_) throw ToolError("the plug-in '" + path + "' created no instance");
}

LoadedPlugin::~LoadedPlugin() {
    instance_.reset();  // close before the module goes
}

void LoadedPlugin::apply(const RenderSettings& settings) {
    if (settings.freq >= 0.0f) instance_->setParameter(0, settings.freq);
    if (settings.amount >= 0.0f) instance_->setParameter(1, settings.amount);
}

std::string LoadedPlugin::text(std::int32_t opcode, std::int32_t index) {
    char buffer[256] = {0};
    instance_->dispatch(opcode, index, 0, buffer);
    buffer[sizeof buffer - 1] = 0;
    return buffer;
}

double LoadedPlugin::cornerHz() { return std::atof(text(effGetParamDisplay, 0).c_str()); }

void LoadedPlugin::printGenericView(std::ostream& out) {
    out << "program: " << text(effGetProgramName) << '\n';
    for (std::int32_t i = 0; i < instance_->effect()->numParams; ++i) {
        char value[32];
        std::snprintf(value, sizeof value, "%.6g", static_cast<double>(instance_->getParameter(i)));
        out << i << "  [" << text(effGetParamName, i) << "]  [" << text(effGetParamDisplay, i)
            << "]  [" << text(effGetParamLabel, i) << "]  normalised " << value << '\n';
    }
}

RenderReport renderFile(const std::string& inputPath, const std::string& outputPath,
                        const RenderSettings& settings) {
    InputAudio input(inputPath);
    const int channels = input.channels();
    if (channels < 1 || channels > 2)
        throw ToolError("'" + inputPath + "' has " + std::to_string(channels) +
                        " channels; Dav takes mono or stereo");
    const int rate = input.sampleRate();
    LoadedPlugin plugin(settings.pluginPath.empty() ? defaultPluginPath() : settings.pluginPath);
    plugin.apply(settings);
    OutputAudio output(outputPath, channels, rate, input.format());

    PluginInstance& dav = plugin.instance();
    const int block = settings.blockSize;
    dav.dispatch(effOpen);
    dav.dispatch(effSetSampleRate, 0, 0, nullptr, static_cast<float>(rate));
    dav.dispatch(effSetBlockSize, 0, block);
    dav.dispatch(effMainsChanged, 0, 1);

    RenderReport report;
    report.cornerHz = plugin.cornerHz();
    report.freqText = plugin.text(effGetParamDisplay, 0);
    report.amountText = plugin.text(effGetParamDisplay, 1);
    std::unique_ptr<FrequencyLevels> dry, wet;
    if (settings.analyse || !settings.plotPath.empty()) {
        dry.reset(new FrequencyLevels(rate, channels));
        wet.reset(new FrequencyLevels(rate, channels));
    }
    const std::size_t blockFrames = static_cast<std::size_t>(block);
    std::vector<float> interleaved(blockFrames * static_cast<std::size_t>(channels));
    std::vector<float> inL(blockFrames), inR(blockFrames), outL(blockFrames), outR(blockFrames);
    float* ins[2] = {inL.data(), inR.data()};
    float* outs[2] = {outL.data(), outR.data()};
    ProgressBar progress(settings.progress && isatty(STDERR_FILENO) && input.frames() > 5LL * rate,
                         input.frames());

    for (;;) {
        const std::int64_t got = input.read(interleaved.data(), block);
        if (got <= 0) break;
        const std::size_t n = static_cast<std::size_t>(got);
        for (std::size_t i = 0; i < n; ++i) {
            // Mono feeds both inputs and keeps the left output.
            inL[i] = interleaved[i * static_cast<std::size_t>(channels)];
            inR[i] = channels == 2 ? interleaved[2 * i + 1] : inL[i];
        }
        if (dry)
            for (int c = 0; c < channels; ++c) dry->add(c, ins[c], n);
        dav.processReplacing(ins, outs, static_cast<std::int32_t>(got));
        if (wet)
            for (int c = 0; c < channels; ++c) wet->add(c, outs[c], n);
        for (std::size_t i = 0; i < n; ++i) {
            if (channels == 2) {
                interleaved[2 * i] = outL[i];
                interleaved[2 * i + 1] = outR[i];
            } else {
                interleaved[i] = outL[i];
            }
        }
        output.write(interleaved.data(), got);
        report.frames += got;
        progress.update(report.frames);
    }
    dav.dispatch(effMainsChanged, 0, 0);
    output.commit();

    if (dry) {
        report.dry = bandsOf(*dry, report.cornerHz);
        report.wet = bandsOf(*wet, report.cornerHz);
    }
    if (!settings.plotPath.empty()) {
        const std::string base = inputPath.substr(inputPath.rfind('/') + 1);
        writeLevelPlot(settings.plotPath, *dry, *wet, report.cornerHz,
                          "Dav: long-term spectrum of " + base + ", dry and wet");
    }
    return report;
}
