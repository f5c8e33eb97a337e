#include "tools/render/safety/OverlapCheck.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <tuple>
#include <utility>

#include "tools/render/ToolError.h"
#include "tools/render/safety/FileIdentity.h"

namespace {

// What "-" names: the file standard input or output was redirected from or
// onto. Only a regular file or a disk can be destroyed by writing to it; a
// pipe, socket or terminal carries each direction apart.
FileIdentity streamIdentity(int descriptor) {
    FileIdentity id;
    struct stat st;
    if (fstat(descriptor, &st) == 0 && (S_ISREG(st.st_mode) || S_ISBLK(st.st_mode))) {
        id.exists = true;
        id.device = st.st_dev;
        id.inode = st.st_ino;
    }
    return id;
}

FileIdentity identityOfInput(const std::string& path) {
    return path == "-" ? streamIdentity(STDIN_FILENO) : identityOf(path);
}

FileIdentity identityOfOutput(const std::string& path) {
    return path == "-" ? streamIdentity(STDOUT_FILENO) : identityOf(path);
}

// One kind of file (inputs or outputs) with their entries sorted by device
// and inode and by resolved path: those that sameFile() matches with a
// given file are found by binary search. An index of 4 bytes an entry, as
// a batch may name tens of thousands of files.
class SortedFiles {
public:
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

    explicit SortedFiles(std::vector<FileIdentity> ids) : ids_(std::move(ids)) {
        for (std::size_t i = 0; i < ids_.size(); ++i) {
            if (ids_[i].exists) byInode_.push_back(static_cast<std::uint32_t>(i));
            if (!ids_[i].resolved.empty()) byPath_.push_back(static_cast<std::uint32_t>(i));
        }
        std::sort(byInode_.begin(), byInode_.end(),
                  [&](std::uint32_t a, std::uint32_t b) { return inodeOf(ids_[a]) < inodeOf(ids_[b]); });
        // Among equal paths, missing files first: they match any file there.
        std::sort(byPath_.begin(), byPath_.end(), [&](std::uint32_t a, std::uint32_t b) {
            return std::tie(ids_[a].resolved, ids_[a].exists) < std::tie(ids_[b].resolved, ids_[b].exists);
        });
    }
    const FileIdentity& operator[](std::size_t i) const { return ids_[i]; }
    std::size_t size() const { return ids_.size(); }

    // An entry other than `self` that sameFile() matches with `id`, or kNone.
    std::size_t find(const FileIdentity& id, std::size_t self = kNone) const {
        if (id.exists) {
            const auto key = inodeOf(id);
            auto it = std::lower_bound(byInode_.begin(), byInode_.end(), key,
                                       [&](std::uint32_t e, const Inode& k) { return inodeOf(ids_[e]) < k; });
            for (; it != byInode_.end() && inodeOf(ids_[*it]) == key; ++it)
                if (*it != self) return *it;
        }
        if (id.resolved.empty()) return kNone;
        auto it = std::lower_bound(byPath_.begin(), byPath_.end(), id.resolved,
                                   [&](std::uint32_t e, const std::string& k) { return ids_[e].resolved < k; });
        for (; it != byPath_.end() && ids_[*it].resolved == id.resolved; ++it) {
            if (*it == self) continue;
            if (id.exists && ids_[*it].exists) break;  // matched by inode, if at all
            return *it;
        }
        return kNone;
    }

private:
    using Inode = std::pair<dev_t, ino_t>;
    static Inode inodeOf(const FileIdentity& id) { return {id.device, id.inode}; }
    std::vector<FileIdentity> ids_;
    std::vector<std::uint32_t> byInode_, byPath_;
};

std::string quoted(const std::string& path) { return "'" + path + "'"; }

std::string theInput(const std::string& path) { return path == "-" ? "standard input" : "the input " + quoted(path); }

std::string theOutput(const std::string& path) {
    return path == "-" ? "standard output" : "the output " + quoted(path);
}

}  // namespace

void checkNoOverlap(const std::vector<JobFiles>& jobs) {
    if (std::count_if(jobs.begin(), jobs.end(), [](const JobFiles& j) { return j.input == "-"; }) > 1)
        throw ToolError("standard input (-) can be read only once");
    std::vector<FileIdentity> inputIds, outputIds;
    inputIds.reserve(jobs.size());
    outputIds.reserve(jobs.size());
    for (const JobFiles& job : jobs) {
        inputIds.push_back(identityOfInput(job.input));
        outputIds.push_back(identityOfOutput(job.output));
    }
    const SortedFiles inputs(std::move(inputIds)), outputs(std::move(outputIds));
    for (const JobFiles& job : jobs) {
        if (job.plot.empty()) continue;
        const FileIdentity plot = identityOf(job.plot);
        const std::size_t input = inputs.find(plot), output = outputs.find(plot);
        if (input != SortedFiles::kNone)
            throw ToolError("the plot " + quoted(job.plot) + " is " + theInput(jobs[input].input) +
                            "; refusing to overwrite it");
        if (output != SortedFiles::kNone)
            throw ToolError("the plot " + quoted(job.plot) + " is the audio output " +
                            quoted(jobs[output].output) + "; give them different names");
    }
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        // Not even its own input: one slip of the keyboard would lose the
        // original, and through standard output it would be written while
        // still being read.
        const std::size_t input = inputs.find(outputs[i]);
        if (input != SortedFiles::kNone)
            throw ToolError(theOutput(jobs[i].output) + " is " + theInput(jobs[input].input) +
                            "; refusing to overwrite it (write to another file)");
        const std::size_t other = outputs.find(outputs[i], i);
        if (other != SortedFiles::kNone) {
            const std::size_t first = std::min(i, other), second = std::max(i, other);
            throw ToolError(quoted(jobs[first].input) + " and " + quoted(jobs[second].input) +
                            " would both be written to " + quoted(jobs[first].output));
        }
    }
}
