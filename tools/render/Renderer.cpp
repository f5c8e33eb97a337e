#include "tools/render/Renderer.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "effect/ParameterUnits.h"
#include "tools/render/PathNames.h"
#include "tools/render/ChunkRing.h"
#include "tools/render/Progress.h"
#include "tools/render/ToolError.h"
#include "tools/render/format/FileTypes.h"
#include "tools/render/format/OutputFormat.h"
#include "tools/render/format/SoundFormat.h"
#include "tools/render/input/InputAudio.h"
#include "tools/render/measure/RenderMeters.h"
#include "tools/render/measure/Units.h"
#include "tools/render/output/OutputAudio.h"
#include "tools/render/plugin/ChannelPairs.h"
#include "tools/render/safety/AtomicFile.h"

namespace {

constexpr double kNotApplicable = std::numeric_limits<double>::quiet_NaN();

std::string timeOfFrame(std::int64_t frame, int rate) {
    char text[32];
    const double seconds = static_cast<double>(frame) / rate;
    std::snprintf(text, sizeof text, "%d:%06.3f", static_cast<int>(seconds / 60), std::fmod(seconds, 60.0));
    return text;
}

// What Dav's settings show, for the report; nothing for another plug-in.
void noteSettings(HostedPlugin& shown, RenderReport& report) {
    report.dav = shown.isDav();
    if (!report.dav) return;
    report.cornerHz = shown.cornerHz();
    report.settingsText = settingsText(shown.freqHz(), shown.amountDb());
}

// A chunk's room: the input as read, the plug-in's output and the air.
struct Slot {
    std::vector<float> in, out, air;
    std::int64_t frames = 0;
};

// The stages of one render, each a chunk's step, in the order a chunk
// takes them: read, processed, written, measured.
class Stages {
public:
    Stages(const std::shared_ptr<InputAudio>& input, ChannelPairs& pairs, OutputAudio& output, RenderMeters& meters,
           const RenderSettings& settings, bool spectra, RenderReport& report, Progress* progress)
        : input_(input), pairs_(pairs), output_(output), meters_(meters), settings_(settings),
          spectra_(spectra), report_(report), progress_(progress) {
        const std::size_t block = static_cast<std::size_t>(settings.blockSize);
        chunk_ = block * std::max<std::size_t>(1, 4096 / block);
        width_ = static_cast<std::size_t>(report.channels);
    }
    std::size_t chunkFrames() const { return chunk_; }
    const std::shared_ptr<InputAudio>& input() const { return input_; }

    void prepare(Slot& slot) const {
        slot.in.resize(chunk_ * width_);
        slot.out.resize(chunk_ * width_);
        if (settings_.airOnly || spectra_) slot.air.resize(chunk_ * width_);
    }
    // False at the input's end. It touches nothing but the input and the
    // slot (runBeside); the input is scanned as it is written.
    static bool read(InputAudio& input, Slot& slot, std::size_t chunk) {
        slot.frames = input.read(slot.in.data(), static_cast<std::int64_t>(chunk));
        return slot.frames > 0;
    }
    bool read(Slot& slot) { return read(*input_, slot, chunk_); }
    void process(Slot& slot) {
        const std::size_t n = static_cast<std::size_t>(slot.frames), samples = n * width_;
        pairs_.process(slot.in.data(), slot.out.data(), n);
        if (!slot.air.empty())
            for (std::size_t i = 0; i < samples; ++i) slot.air[i] = slot.out[i] - slot.in[i];
        report_.frames += slot.frames;
        if (progress_) progress_->framesDone(slot.frames, report_.sampleRate);
    }
    void write(Slot& slot) {
        const float* written = writtenOf(slot);
        meters_.scanInput(slot.in.data(), static_cast<std::size_t>(slot.frames));
        meters_.scanOutput(written, static_cast<std::size_t>(slot.frames));
        if (meters_.firstNonFinite() >= 0 && !holdsFloat(report_.outputFormat)) {
            const int channels = report_.channels;
            const std::int64_t frame = meters_.firstNonFinite() / channels;
            throw ToolError("'" + report_.input + "': the audio has a NaN or infinite sample at " +
                            timeOfFrame(frame, report_.sampleRate) + " (frame " + std::to_string(frame) +
                            "), which " + describeFormat(report_.outputFormat) +
                            " cannot hold; write float samples (--bits float) to WAV, AIFF or CAF to keep it");
        }
        output_.write(written, slot.frames);
    }
    void measure(std::size_t meter, const Slot& slot) {
        meters_.measure(meter, {slot.in.data(), slot.out.data(), writtenOf(slot), slot.air.data(),
                                static_cast<std::size_t>(slot.frames)});
    }
    std::size_t meterCount() const { return meters_.meterCount(); }

private:
    const float* writtenOf(const Slot& slot) const { return settings_.airOnly ? slot.air.data() : slot.out.data(); }

    std::shared_ptr<InputAudio> input_;
    ChannelPairs& pairs_;
    OutputAudio& output_;
    RenderMeters& meters_;
    const RenderSettings& settings_;
    bool spectra_;
    RenderReport& report_;
    Progress* progress_;
    std::size_t chunk_, width_;
};

// Every stage on the calling thread, a chunk at a time: for short files,
// where threads would cost more than they save.
void runInline(Stages& stages) {
    Slot slot;
    stages.prepare(slot);
    while (stages.read(slot)) {
        stages.process(slot);
        stages.write(slot);
        for (std::size_t m = 0; m < stages.meterCount(); ++m) stages.measure(m, slot);
    }
}

// Each stage on a thread of its own but the plug-in's, which stays on the
// calling thread (the thread the file's noise sequence belongs to). What
// fails first in the order of the chunks is what the render reports, as
// if the stages had run one after another: a read that fails after a
// chunk the writer refused does not hide the writer's error.
//
// The reader may wait on a pipe that is open but idle for as long as its
// writer likes: once another stage has failed, the render does not wait
// for that read to return. So the reader's thread owns, with the render,
// all it touches (the input, the ring, the slots, the failures), and is
// left to end alone.
void runBeside(Stages& stages) {
    constexpr std::size_t kSlots = 32;
    constexpr std::size_t kRead = 0, kProcess = 1, kWrite = 2, kMeters = 3;
    struct Failure {
        std::int64_t chunk;
        std::size_t stage;
        std::exception_ptr error;
    };
    struct Shared {
        Shared(std::size_t stages, const std::shared_ptr<InputAudio>& in) : ring(kSlots, stages), slots(kSlots), input(in) {}
        ChunkRing ring;
        std::vector<Slot> slots;
        std::shared_ptr<InputAudio> input;
        std::mutex failedLock;
        std::vector<Failure> failures;
        std::atomic<bool> readerEnded{false};
        void failed(std::int64_t chunk, std::size_t stage) {
            std::lock_guard<std::mutex> lock(failedLock);
            failures.push_back({chunk, stage, std::current_exception()});
        }
        Slot& slotOf(std::int64_t n) { return slots[static_cast<std::size_t>(n) % kSlots]; }
    };
    const auto shared = std::make_shared<Shared>(kMeters + stages.meterCount(), stages.input());
    for (Slot& slot : shared->slots) stages.prepare(slot);
    ChunkRing& ring = shared->ring;

    // A stage that reads the chunks: the writer, a meter.
    const auto reading = [&](std::size_t stage, const std::function<void(Slot&)>& step) {
        return [&, stage, step] {
            for (std::int64_t n = 0; ring.wait(stage, n); ++n) {
                try {
                    step(shared->slotOf(n));
                } catch (...) {
                    shared->failed(n, stage);
                    ring.stop();
                    return;
                }
                ring.done(stage, n);
            }
        };
    };

    std::thread reader;
    std::vector<std::thread> threads;
    try {
        reader = std::thread([own = shared, chunk = stages.chunkFrames()] {
            for (std::int64_t n = 0; own->ring.wait(kRead, n); ++n) {
                try {
                    if (!Stages::read(*own->input, own->slotOf(n), chunk)) break;
                } catch (...) {
                    own->failed(n, kRead);
                    break;
                }
                own->ring.done(kRead, n);
            }
            own->ring.end();
            own->readerEnded = true;
        });
        threads.emplace_back(reading(kWrite, [&](Slot& slot) { stages.write(slot); }));
        for (std::size_t m = 0; m < stages.meterCount(); ++m)
            threads.emplace_back(reading(kMeters + m, [&, m](Slot& slot) { stages.measure(m, slot); }));
        for (std::int64_t n = 0; ring.wait(kProcess, n); ++n) {
            try {
                stages.process(shared->slotOf(n));
            } catch (...) {
                shared->failed(n, kProcess);
                ring.cut(n);
                break;
            }
            ring.done(kProcess, n);
        }
    } catch (...) {
        shared->failed(std::numeric_limits<std::int64_t>::max(), kProcess);  // a thread that could not start
        ring.stop();
    }
    for (std::thread& t : threads) t.join();
    // The other stages are done, so the failures are all in; a reader
    // still reading reads for nothing.
    std::vector<Failure> failures;
    {
        std::lock_guard<std::mutex> lock(shared->failedLock);
        failures = shared->failures;
    }
    if (reader.joinable()) {
        if (failures.empty() || shared->readerEnded) {
            reader.join();
            std::lock_guard<std::mutex> lock(shared->failedLock);
            failures = shared->failures;
        } else {
            ring.stop();
            reader.detach();
        }
    }
    if (failures.empty()) return;
    const auto first = std::min_element(failures.begin(), failures.end(), [](const Failure& a, const Failure& b) {
        return a.chunk != b.chunk ? a.chunk < b.chunk : a.stage < b.stage;
    });
    std::rethrow_exception(first->error);
}

// Reads the input to its end through the plug-in, measures, and writes.
void run(const std::shared_ptr<InputAudio>& input, ChannelPairs& pairs, OutputAudio& output, RenderMeters& meters,
         const RenderSettings& settings, bool spectra, RenderReport& report, Progress* progress) {
    Stages stages(input, pairs, output, meters, settings, spectra, report, progress);
    // A file of a few seconds is done before threads would pay for themselves.
    const std::int64_t known = input->knownFrames();
    const bool longFile = known < 0 || known > static_cast<std::int64_t>(32 * stages.chunkFrames());
    if (settings.stagesBeside && longFile)
        runBeside(stages);
    else
        runInline(stages);
}

// The frames the output will have, where they are known before the end:
// not for a stream or a length its header leaves open. (A length that
// proves wrong is still held to the output type's end: OutputAudio.)
std::int64_t lengthInAdvance(const InputAudio& input) {
    return input.openLength().empty() ? input.knownFrames() : -1;
}

// The output's format and plan, before any file is made, so that an output
// its type cannot hold fails with nothing written.
OutputPlan planFor(const InputAudio& input, const std::string& output, bool stream, const RenderSettings& settings) {
    const int channels = input.channels(), rate = input.sampleRate();
    const FileType type = outputType(settings.type, output, input.format(), stream);
    const int format = outputFormat(type, settings.bits, input.format(), channels, rate, stream, output);
    return planOutput(format, channels, rate, lengthInAdvance(input), stream, settings.sizeLimit, output);
}

// The long-term spectra, titled with the input and marked with Dav's settings.
std::string plotOf(const RenderMeters& meters, const RenderReport& report) {
    PlotSettings about;
    about.title = "long-term spectrum of " + baseNameOf(report.input);
    if (report.dav) {
        about.cornerHz = report.cornerHz;
        about.settings = report.settingsText;
    }
    return meters.plot(about);
}

}  // namespace

RenderReport renderJob(const RenderJob& job, const RenderSettings& settings, const LoadedModule& module,
                       Progress* progress) {
    const auto started = std::chrono::steady_clock::now();
    RenderReport report;
    report.input = job.inputName.empty() ? job.input : job.inputName;
    report.output = job.output;
    report.lufsIn = report.lufsWet = report.lufsOut = report.truePeakOut = kNotApplicable;

    // Shared with a reader that may outlive the job (runBeside).
    const auto inputHeld = std::make_shared<InputAudio>(job.input);
    InputAudio& input = *inputHeld;
    const int channels = input.channels(), rate = input.sampleRate();
    if (channels < 1 || rate < 1) throw ToolError("'" + report.input + "' has no channels");
    report.channels = channels;
    report.sampleRate = rate;
    report.inputFormat = input.format();
    report.openLength = input.openLength();

    const JobDestinations destinations =
        job.destinations ? *job.destinations : checkDestinations(job, settings.noClobber);
    const bool stream = destinations.output.kind != Destination::Kind::kFile;
    const OutputPlan plan = planFor(input, job.output, stream, settings);
    report.outputFormat = plan.asked;
    report.decoded = settings.bits == SampleBits::kInput && !plainSamples(report.inputFormat) &&
                     integerBitsOf(report.outputFormat) == 24;
    OutputAudio output(destinations.output, channels, rate, plan);
    std::unique_ptr<AtomicFile> plot;
    if (destinations.plot) plot.reset(new AtomicFile(*destinations.plot));

    ChannelPairs pairs(module, settings, channels, rate);
    noteSettings(pairs.first(), report);
    if (progress) progress->fileStarted(input.knownFrames(), rate);

    const bool spectra = plot != nullptr;
    RenderMeters meters(settings, spectra, channels, rate, report.outputFormat);
    run(inputHeld, pairs, output, meters, settings, spectra, report, progress);
    meters.finish(report);
    if (plot) plot->writeAll(plotOf(meters, report));
    output.finish();
    commitTogether({output.file(), plot.get()});
    if (output.wroteRf64()) {
        report.outputFormat = plan.format;
        report.notes.push_back(rf64Note(job.output, output.bytes(), settings.sizeLimit));
    }
    if (output.passedLimit()) report.warnings.push_back(streamLimitWarning(job.output, settings.sizeLimit));
    report.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return report;
}

void checkOutputHolds(const JobFiles& job, const RenderSettings& settings) {
    std::unique_ptr<InputAudio> input;
    try {
        input.reset(new InputAudio(job.input));
    } catch (const ToolError&) {
        return;  // an input's own fault fails its own job alone, as it renders
    }
    if (input->channels() < 1 || input->sampleRate() < 1) return;
    const OutputPlan plan = planFor(*input, job.output, false, settings);
    checkOpens(plan.format, input->channels(), input->sampleRate(), job.output);
}
