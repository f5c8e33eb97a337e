#include "tools/render/command/RenderBatch.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tools/render/LowerCase.h"
#include "tools/render/PathNames.h"
#include "tools/render/Progress.h"
#include "tools/render/Renderer.h"
#include "tools/render/ToolError.h"
#include "tools/render/command/EarlyChecks.h"
#include "tools/render/command/ReportText.h"
#include "tools/render/command/StandardStreams.h"
#include "tools/render/format/FileTypes.h"
#include "tools/render/plugin/FreshThreads.h"
#include "tools/render/plugin/HostedPlugin.h"
#include "tools/render/safety/Destination.h"
#include "tools/render/safety/KeptExisting.h"
#include "tools/render/safety/OverlapCheck.h"

namespace {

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

void checkOutputFolder(const std::string& dir) {
    struct stat st;
    if (stat(dir.c_str(), &st) != 0) throw ToolError("the output folder '" + dir + "' does not exist");
    if (!S_ISDIR(st.st_mode)) throw ToolError("the output folder '" + dir + "' is not a folder");
    if (access(dir.c_str(), W_OK | X_OK) != 0)
        throw ToolError("the output folder '" + dir + "' is not writable (" + std::strerror(errno) + ")");
}

// "wav, flac, ... or opus", for the hint of -t.
std::string typeList() {
    std::string list;
    for (const char* const* t = fileTypeNames(); *t; ++t) list += std::string(list.empty() ? "" : t[1] ? ", " : " or ") + *t;
    return list;
}

// Why `job`'s output cannot be written, or empty where it can (or where -n
// keeps it, a skip as it comes). `folderExists`: outputs in a folder yet to
// be made are all new files.
std::string outputSlip(const JobFiles& job, bool folderExists, const RenderSettings& settings) {
    Destination::Kind kind = Destination::Kind::kFile;
    if (folderExists) {
        try {
            kind = checkDestination(job.output, settings.noClobber).kind;
        } catch (const KeptExisting&) {
            return "";
        } catch (const ToolError& e) {
            return e.what();
        }
    }
    // A device or pipe takes the input's type; -t gives every output a name
    // of its type.
    FileType type;
    if (kind != Destination::Kind::kFile) return "";
    if (settings.type.empty() && !fileTypeOfPath(job.output, type))
        return "cannot tell the output type from '" + job.output + "', named after '" + job.input +
               "': dav-render writes " + typeList() + "; give -t to choose the outputs' type";
    // Whether the type holds this input's rate, channels and length.
    struct stat st;
    if (stat(job.input.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return "";
    try {
        checkOutputHolds(job, settings);
    } catch (const ToolError& e) {
        return e.what();
    }
    return "";
}

// Every output's folder, name and type, checked before any file renders: a
// batch that could not write one of them would fail late, after the others
// took their time, so it fails whole, a line for each output and nothing
// made, not even its folder. Each file is checked again as it renders, for
// what changed meanwhile.
void checkOutputs(const std::vector<JobFiles>& jobs, const std::string& dir, const RenderSettings& settings) {
    struct stat st;
    const bool folderExists = stat(dir.c_str(), &st) == 0;
    if (folderExists) checkOutputFolder(dir);  // one line for what no output could get past
    std::size_t slips = 0;
    std::string lines;
    for (const JobFiles& job : jobs) {
        const std::string slip = outputSlip(job, folderExists, settings);
        if (slip.empty()) continue;
        ++slips;
        lines += "dav-render: " + slip + "\n";
    }
    if (!slips) return;
    say(lines);
    throw ToolError("nothing rendered: " + std::to_string(slips) + " of " + std::to_string(jobs.size()) +
                    " output(s) cannot be written");
}

enum class Ending { kRendered, kSkipped, kFailed };

// What became of one file: how it ended, and its line, if any.
struct Outcome {
    Ending ending = Ending::kRendered;
    std::string text;
};

// One file of the batch: whatever becomes of it is its own end, not the
// batch's.
Outcome renderFile(const JobFiles& files, const Options& o, const RenderSettings& settings,
                   const DavSettings& shown, const LoadedModule& module, Progress& progress) {
    Outcome outcome;
    try {
        RenderReport report = renderJob({files, "", std::nullopt}, settings, module, &progress);
        const std::string air = airNote(report, shown);
        if (!air.empty()) report.notes.push_back(air);
        if (!o.quiet) outcome.text = summaryLine(report);
        outcome.text += lengthNote(report) + notesAndWarnings(report) + sampleWarnings(report);
    } catch (const KeptExisting& kept) {
        // -n asked for exactly this: not a failure.
        outcome.ending = Ending::kSkipped;
        if (!o.quiet) outcome.text = skippedLine(files, kept.path);
    } catch (const std::exception& e) {
        outcome.ending = Ending::kFailed;
        outcome.text = std::string("dav-render: ") + e.what() + "\n";
    }
    return outcome;
}

// The files' lines come out in the order of the inputs, each as soon as it
// and those before it are done.
class BatchLines {
public:
    BatchLines(std::size_t files, Progress& progress) : lines_(files), progress_(progress) {}

    void finished(std::size_t i, Outcome outcome) {
        std::lock_guard<std::mutex> guard(mutex_);
        lines_[i].done = true;
        lines_[i].text = std::move(outcome.text);
        failures_ += outcome.ending == Ending::kFailed;
        skips_ += outcome.ending == Ending::kSkipped;
        for (; next_ < lines_.size() && lines_[next_].done; ++next_) {
            if (!lines_[next_].text.empty()) progress_.say(lines_[next_].text);
            std::string().swap(lines_[next_].text);
        }
    }
    std::size_t failures() const { return failures_; }
    std::size_t skips() const { return skips_; }

private:
    struct Line {
        bool done = false;
        std::string text;
    };
    std::vector<Line> lines_;
    Progress& progress_;
    std::mutex mutex_;
    std::size_t failures_ = 0, skips_ = 0, next_ = 0;
};

}  // namespace

int renderBatch(const Options& o, RenderSettings& settings) {
    std::vector<JobFiles> jobs;
    for (const std::string& input : o.files) jobs.push_back({input, batchOutputName(input, o.outputDir, o.type), ""});
    checkNoOverlap(jobs);
    checkOutputs(jobs, o.outputDir, settings);
    makeOutputFolder(o.outputDir);
    checkOutputFolder(o.outputDir);
    const LoadedModule module(settings.pluginPath);
    const PluginProbe probe = probePlugin(module, settings);

    const int jobCount = o.jobs > 0 ? o.jobs : std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
    // The files run side by side, -j of them: that fills the processors
    // without each job's stages on threads of their own.
    settings.stagesBeside = false;
    Progress progress(!o.quiet, static_cast<int>(jobs.size()));
    BatchLines lines(jobs.size(), progress);
    runOnFreshThreads(
        jobs.size(), jobCount,
        [&](std::size_t i) {
            Outcome outcome = renderFile(jobs[i], o, settings, probe.settings, module, progress);
            progress.fileFinished();
            lines.finished(i, std::move(outcome));
        },
        [&](std::size_t i, const std::exception& e) {
            progress.fileFinished();
            lines.finished(i, {Ending::kFailed, "dav-render: '" + jobs[i].input +
                                                    "': cannot start a thread to render it: " + e.what() + "\n"});
        });
    progress.stop();
    say(probe.amountOffNote);
    const std::size_t failures = lines.failures(), skips = lines.skips();
    if (!o.quiet || failures)
        say(std::to_string(jobs.size() - failures - skips) + " of " + std::to_string(jobs.size()) +
            " file(s) rendered into " + o.outputDir + (skips ? ", " + std::to_string(skips) + " skipped" : "") +
            (failures ? ", " + std::to_string(failures) + " failed\n" : "\n"));
    return failures ? 1 : 0;
}
