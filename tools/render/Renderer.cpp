#include "tools/render/Renderer.h"

#include <unistd.h>

#include <chrono>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <limits>
#include <mutex>
#include <thread>
#include <utility>

#include "host_binding/Opcodes.h"
#include "tools/render/AtomicFile.h"
#include "tools/render/FrequencyLevels.h"
#include "tools/render/LevelPlot.h"
#include "tools/render/Measurements.h"
#include "tools/render/Progress.h"
#include "tools/render/ToolError.h"

namespace {

constexpr double kNotApplicable = std::numeric_limits<double>::quiet_NaN();

bool exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// The dynamic loader searches the library path for a bare name such as
// "Dav.so"; the user means the file of that name in the current folder.
std::string asPath(const std::string& name) { return name.find('/') == std::string::npos ? "./" + name : name; }

std::string trimmed(std::string text) {
    while (!text.empty() && text.front() == ' ') text.erase(text.begin());
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

// A thread that runs one task at a time for its owner, so that a channel
// pair keeps one thread, and so one noise sequence, for the whole file.
class TaskThread {
public:
    TaskThread() : thread_([this] { loop(); }) {}
    ~TaskThread() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            quit_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
    void post(std::function<void()> task) {
        std::lock_guard<std::mutex> lock(mutex_);
        task_ = std::move(task);
        changed_.notify_all();
    }
    void wait() {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return !task_; });
        if (error_) std::rethrow_exception(std::exchange(error_, nullptr));
    }

private:
    void loop() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            changed_.wait(lock, [this] { return quit_ || task_; });
            if (!task_) return;
            lock.unlock();
            std::exception_ptr error;
            try {
                task_();
            } catch (...) {
                error = std::current_exception();
            }
            lock.lock();
            error_ = error;
            task_ = nullptr;
            changed_.notify_all();
        }
    }
    std::mutex mutex_;
    std::condition_variable changed_;
    std::function<void()> task_;
    std::exception_ptr error_;
    bool quit_ = false;
    std::thread thread_;
};

// Two channels of a file (or one, fed to both inputs) through one instance.
class ChannelPair {
public:
    ChannelPair(const RenderSettings& settings, int first, int count, int rate)
        : plugin_(settings.pluginPath), first_(first), count_(count), block_(settings.blockSize) {
        plugin_.apply(settings);
        PluginInstance& p = plugin_.instance();
        p.dispatch(effOpen);
        p.dispatch(effSetSampleRate, 0, 0, nullptr, static_cast<float>(rate));
        p.dispatch(effSetBlockSize, 0, block_);
        p.dispatch(effMainsChanged, 0, 1);
        for (auto* v : {&inL_, &inR_, &outL_, &outR_}) v->resize(static_cast<std::size_t>(block_));
    }
    ~ChannelPair() { plugin_.instance().dispatch(effMainsChanged, 0, 0); }

    LoadedPlugin& plugin() { return plugin_; }

    void process(const float* in, float* out, std::size_t frames, int channels) {
        const std::size_t stride = static_cast<std::size_t>(channels), first = static_cast<std::size_t>(first_);
        float* ins[2] = {inL_.data(), inR_.data()};
        float* outs[2] = {outL_.data(), outR_.data()};
        for (std::size_t at = 0; at < frames; at += static_cast<std::size_t>(block_)) {
            const std::size_t n = std::min(frames - at, static_cast<std::size_t>(block_));
            for (std::size_t i = 0; i < n; ++i) {
                // A single channel feeds both inputs and keeps the left output.
                inL_[i] = in[(at + i) * stride + first];
                inR_[i] = count_ == 2 ? in[(at + i) * stride + first + 1] : inL_[i];
            }
            plugin_.instance().processReplacing(ins, outs, static_cast<std::int32_t>(n));
            for (std::size_t i = 0; i < n; ++i) {
                out[(at + i) * stride + first] = outL_[i];
                if (count_ == 2) out[(at + i) * stride + first + 1] = outR_[i];
            }
        }
    }

private:
    LoadedPlugin plugin_;
    int first_, count_, block_;
    std::vector<float> inL_, inR_, outL_, outR_;
};

// All of a file's channels: one pair on the file's own thread, or, for more
// than two channels, each pair on a thread of its own.
class ChannelPairs {
public:
    ChannelPairs(const RenderSettings& settings, int channels, int rate) : channels_(channels) {
        const int count = (channels + 1) / 2;
        if (count == 1) {
            pairs_.emplace_back(new ChannelPair(settings, 0, channels, rate));
            return;
        }
        pairs_.resize(static_cast<std::size_t>(count));
        for (int k = 0; k < count; ++k) threads_.emplace_back(new TaskThread);
        each([&](int k) {
            pairs_[static_cast<std::size_t>(k)].reset(
                new ChannelPair(settings, 2 * k, std::min(2, channels - 2 * k), rate));
        });
    }
    ~ChannelPairs() {
        if (threads_.empty()) return;
        try {
            each([&](int k) { pairs_[static_cast<std::size_t>(k)].reset(); });
        } catch (...) {
        }
    }
    LoadedPlugin& first() { return pairs_.front()->plugin(); }
    void process(const float* in, float* out, std::size_t frames) {
        if (threads_.empty()) return pairs_.front()->process(in, out, frames, channels_);
        each([&](int k) { pairs_[static_cast<std::size_t>(k)]->process(in, out, frames, channels_); });
    }

private:
    // Runs `task` for every pair on its thread, all at once.
    void each(const std::function<void(int)>& task) {
        for (std::size_t k = 0; k < threads_.size(); ++k)
            threads_[k]->post([&task, k] { task(static_cast<int>(k)); });
        std::exception_ptr error;
        for (auto& t : threads_) {
            try {
                t->wait();
            } catch (...) {
                if (!error) error = std::current_exception();
            }
        }
        if (error) std::rethrow_exception(error);
    }
    int channels_;
    std::vector<std::unique_ptr<ChannelPair>> pairs_;
    std::vector<std::unique_ptr<TaskThread>> threads_;
};

BandLevels bandsOf(const FrequencyLevels& s, double cornerHz) {
    const double nyquist = s.sampleRate() / 2;
    const auto band = [&](double low, double high) {
        if (low >= nyquist || s.power().empty()) return kNotApplicable;
        return s.bandLevelDb(low, high);
    };
    return {band(0, cornerHz), band(cornerHz, 12000), band(12000, s.sampleRate())};
}

// Feeds each channel of interleaved audio to a spectrum.
void addChannels(FrequencyLevels& levels, const float* interleaved, std::size_t frames, int channels,
                 std::vector<float>& scratch) {
    scratch.resize(frames);
    for (int c = 0; c < channels; ++c) {
        for (std::size_t i = 0; i < frames; ++i) scratch[i] = interleaved[i * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)];
        levels.add(c, scratch.data(), frames);
    }
}

std::string timeOfFrame(std::int64_t frame, int rate) {
    char text[32];
    const double seconds = static_cast<double>(frame) / rate;
    std::snprintf(text, sizeof text, "%d:%06.3f", static_cast<int>(seconds / 60), std::fmod(seconds, 60.0));
    return text;
}

}  // namespace

std::vector<std::string> pluginSearchPlaces() {
    std::vector<std::string> places;
    char self[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n > 0) {
        self[n] = 0;
        const std::string dir = directoryOf(self);
        const std::string parent = directoryOf(dir);
        places.push_back(dir + "/Dav.so");                        // beside the program
        places.push_back(parent + "/Dav.so");                     // a build tree
        places.push_back(parent + "/lib/vst/Dav.so");             // where cmake --install puts it
    }
    if (const char* home = std::getenv("HOME"); home && *home) {
        places.push_back(std::string(home) + "/.vst/Dav.so");
        places.push_back(std::string(home) + "/.lxvst/Dav.so");
    }
    places.push_back("/usr/lib/vst/Dav.so");
    return places;
}

std::string findPlugin(const std::string& given) {
    if (!given.empty()) return asPath(given);
    if (const char* env = std::getenv("DAV_PLUGIN"); env && *env) {
        if (!exists(env)) throw ToolError("DAV_PLUGIN names '" + std::string(env) + "', which does not exist");
        return asPath(env);
    }
    std::string looked;
    for (const std::string& place : pluginSearchPlaces()) {
        if (exists(place)) return place;
        looked += (looked.empty() ? "" : ", ") + place;
    }
    throw ToolError("cannot find the plug-in Dav.so; looked in " + looked +
                    " (give --plugin PATH or set DAV_PLUGIN)");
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
    const std::int32_t count = instance_->effect()->numParams;
    for (const ParameterSetting& p : settings.parameters) {
        if (p.index >= count)
            throw ToolError("--param " + std::to_string(p.index) + "=...: the plug-in has " +
                            std::to_string(count) + " parameter(s), 0 to " + std::to_string(count - 1));
        instance_->setParameter(p.index, p.value);
    }
}

std::string LoadedPlugin::text(std::int32_t opcode, std::int32_t index) {
    char buffer[256] = {0};
    instance_->dispatch(opcode, index, 0, buffer);
    buffer[sizeof buffer - 1] = 0;
    return buffer;
}

bool LoadedPlugin::isDav() {
    return instance_->effect()->numParams == 2 && trimmed(text(effGetParamName, 0)) == "FREQ" &&
           trimmed(text(effGetParamName, 1)) == "AMOUNT";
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

RenderReport renderJob(const RenderJob& job, const RenderSettings& settings, Progress* progress) {
    const auto started = std::chrono::steady_clock::now();
    RenderReport report;
    report.input = job.inputName.empty() ? job.input : job.inputName;
    report.output = job.output;
    report.lufsIn = report.lufsWet = report.lufsOut = report.truePeakOut = kNotApplicable;

    InputAudio input(job.input);
    const int channels = input.channels(), rate = input.sampleRate();
    if (channels < 1 || rate < 1) throw ToolError("'" + report.input + "' has no channels");
    report.channels = channels;
    report.sampleRate = rate;
    report.inputFormat = input.format();

    const Destination destination = checkDestination(job.output, settings.noClobber);
    const bool stream = destination.kind != Destination::Kind::kFile;
    FileType type;
    if (!settings.type.empty()) {
        if (!fileTypeNamed(settings.type, type)) throw ToolError("unknown type '" + settings.type + "'");
    } else if (!fileTypeOfPath(job.output, type)) {
        if (stream || job.output == job.input)
            type.major = input.format() & SF_FORMAT_TYPEMASK;
        else
            throw ToolError("cannot tell the output type from '" + job.output +
                            "': name it .wav, .flac, .aiff, .au, .caf, .w64, .rf64, .ogg or .opus, or give -t");
    }
    report.outputFormat = outputFormat(type, settings.bits, input.format(), channels, rate, stream, job.output);
    std::unique_ptr<AtomicFile> plot;
    if (!job.plot.empty()) plot.reset(new AtomicFile(checkDestination(job.plot, settings.noClobber)));
    OutputAudio output(destination, channels, rate, report.outputFormat);

    ChannelPairs pairs(settings, channels, rate);
    LoadedPlugin& shown = pairs.first();
    report.dav = shown.isDav();
    if (report.dav) {
        report.cornerHz = shown.cornerHz();
        report.freqText = trimmed(shown.text(effGetParamDisplay, 0));
        report.amountText = trimmed(shown.text(effGetParamDisplay, 1));
    }
    if (progress) progress->fileStarted(input.knownFrames(), rate);

    const bool analyse = !job.plot.empty();
    std::unique_ptr<FrequencyLevels> dry, wet, air;
    if (analyse) {
        dry.reset(new FrequencyLevels(rate, channels));
        wet.reset(new FrequencyLevels(rate, channels));
        air.reset(new FrequencyLevels(rate, channels));
    }
    std::unique_ptr<Loudness> dryLoudness, wetLoudness, outLoudness;
    std::unique_ptr<TruePeak> truePeak;
    if (settings.measure && settings.truePeak) truePeak.reset(new TruePeak(channels, rate));
    if (settings.measure) {
        dryLoudness.reset(new Loudness(channels, rate));
        wetLoudness.reset(new Loudness(channels, rate));
        if (settings.airOnly) outLoudness.reset(new Loudness(channels, rate));
    }
    const int integerBits = integerBitsOf(report.outputFormat);
    const bool clips = integerBits > 0;
    SampleStats inStats, outStats(integerBits);

    const std::size_t block = static_cast<std::size_t>(settings.blockSize);
    const std::size_t chunk = block * std::max<std::size_t>(1, 4096 / block);
    const std::size_t width = static_cast<std::size_t>(channels);
    std::vector<float> in(chunk * width), out(chunk * width), difference, scratch;
    if (settings.airOnly || analyse) difference.resize(chunk * width);

    for (;;) {
        const std::int64_t got = input.read(in.data(), static_cast<std::int64_t>(chunk));
        if (got <= 0) break;
        const std::size_t n = static_cast<std::size_t>(got), samples = n * width;
        pairs.process(in.data(), out.data(), n);
        if (!difference.empty())
            for (std::size_t i = 0; i < samples; ++i) difference[i] = out[i] - in[i];
        const float* written = settings.airOnly ? difference.data() : out.data();

        inStats.add(in.data(), samples);
        outStats.add(written, samples);
        if (outStats.firstNonFinite >= 0 && !holdsFloat(report.outputFormat)) {
            const std::int64_t frame = outStats.firstNonFinite / channels;
            throw ToolError("'" + report.input + "': the audio has a NaN or infinite sample at " +
                            timeOfFrame(frame, rate) + " (frame " + std::to_string(frame) + "), which " +
                            describeFormat(report.outputFormat) +
                            " cannot hold; write float samples (--bits float) to WAV, AIFF or CAF to keep it");
        }
        if (dryLoudness) {
            dryLoudness->add(in.data(), n);
            wetLoudness->add(out.data(), n);
            if (outLoudness) outLoudness->add(written, n);
        }
        if (truePeak) truePeak->add(written, n);
        if (analyse) {
            addChannels(*dry, in.data(), n, channels, scratch);
            addChannels(*wet, out.data(), n, channels, scratch);
            addChannels(*air, difference.data(), n, channels, scratch);
        }
        output.write(written, got);
        report.frames += got;
        if (progress) progress->framesDone(got, rate);
    }

    report.peakIn = inStats.peak;
    report.peakOut = outStats.peak;
    report.clipped = clips ? outStats.clipped : -1;
    report.nonFinite = outStats.nonFinite;
    if (truePeak) report.truePeakOut = truePeak->linear();
    if (dryLoudness) {
        report.measured = true;
        report.lufsIn = dryLoudness->lufs();
        report.lufsWet = wetLoudness->lufs();
        report.lufsOut = outLoudness ? outLoudness->lufs() : report.lufsWet;
    }
    if (analyse) {
        for (auto* levels : {dry.get(), wet.get(), air.get()}) levels->finish();
        report.analysed = true;
        report.dry = bandsOf(*dry, report.cornerHz);
        report.wet = bandsOf(*wet, report.cornerHz);
        PlotSettings about;
        about.title = "long-term spectrum of " + baseNameOf(report.input);
        if (report.dav) {
            about.cornerHz = report.cornerHz;
            about.settings = "FREQ " + report.freqText + " Hz, AMOUNT " + report.amountText + " dB";
        }
        plot->writeAll(levelPlotSvg(*dry, *wet, *air, about));
    }
    output.finish();
    commitTogether({output.file(), plot.get()});
    report.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return report;
}
