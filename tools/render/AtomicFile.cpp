#include "tools/render/AtomicFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include "tools/render/PathNames.h"
#include "tools/render/ToolError.h"

namespace {

// The temporary files not yet committed. One lock covers making a file and
// noting its name, and renaming it and striking the name, so that a stop
// signal, taken on a thread of its own (StopSignals), finds every file
// either noted or not yet made, and either pending or already in place.
// Never destroyed: a signal may come while the program exits.
struct Pending {
    std::mutex mutex;
    std::vector<std::string> names;
};
Pending& pending() {
    static Pending* const p = new Pending;
    return *p;
}

void forget(const std::string& name) {
    auto& names = pending().names;
    names.erase(std::remove(names.begin(), names.end(), name), names.end());
}

// The mask for new files, read as the program loads, before any thread
// exists: reading it means setting it, which is process-wide, and jobs
// that did so at once would each see the others' zero.
mode_t readCreationMask() {
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
}
const mode_t creationMask = readCreationMask();

std::string reason(int error) { return std::strerror(error); }

// Follows symbolic links at the end of `path` (not in its folders, which
// the file system follows anyway), so that writing replaces the file a link
// points to and keeps the link.
std::string followLinks(const std::string& path) {
    std::string at = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return at;
        char link[PATH_MAX];
        const ssize_t n = readlink(at.c_str(), link, sizeof link - 1);
        if (n < 0) return at;
        const std::string to(link, static_cast<std::size_t>(n));
        at = to[0] == '/' ? to : directoryOf(at) + "/" + to;
    }
    throw ToolError("'" + path + "': too many levels of symbolic links");
}

}  // namespace

Destination checkDestination(const std::string& path, bool noClobber) {
    Destination d;
    d.path = path;
    d.noClobber = noClobber;
    if (path == "-") {
        d.kind = Destination::Kind::kStdout;
        return d;
    }
    const std::string name = "'" + path + "'";
    if (path.empty() || path.back() == '/') throw ToolError(name + " is not a file name");
    d.target = followLinks(path);
    const std::string folder = directoryOf(d.target);
    struct stat st;
    if (stat(folder.c_str(), &st) != 0)
        throw ToolError("cannot write " + name + ": the folder '" + folder + "' does not exist");
    if (!S_ISDIR(st.st_mode))
        throw ToolError("cannot write " + name + ": '" + folder + "' is not a folder");
    if (access(folder.c_str(), W_OK | X_OK) != 0)
        throw ToolError("cannot write " + name + ": the folder '" + folder + "' is not writable (" +
                        reason(errno) + ")");
    if (stat(d.target.c_str(), &d.existing) != 0) return d;
    d.exists = true;
    if (S_ISDIR(d.existing.st_mode)) throw ToolError(name + " is a folder");
    if (S_ISCHR(d.existing.st_mode) || S_ISFIFO(d.existing.st_mode)) {
        d.kind = Destination::Kind::kStream;
        return d;
    }
    if (!S_ISREG(d.existing.st_mode)) throw ToolError(name + " is not a regular file");
    if (noClobber) throw KeptExisting(path);
    // Root may write anything, so the mode bits decide: a file nobody may
    // write is one its owner wants kept.
    if ((d.existing.st_mode & 0222) == 0) throw ToolError(name + " is read-only; not replacing it");
    if (access(d.target.c_str(), W_OK) != 0)
        throw ToolError(name + " is not writable (" + reason(errno) + "); not replacing it");
    return d;
}

FileIdentity identityOf(const std::string& path) {
    FileIdentity id;
    if (path.empty() || path == "-") return id;
    struct stat st;
    if (stat(path.c_str(), &st) == 0) {
        id.exists = true;
        id.device = st.st_dev;
        id.inode = st.st_ino;
    }
    std::string target;
    try {
        target = followLinks(path);
    } catch (const ToolError&) {
        target = path;
    }
    char resolved[PATH_MAX];
    if (realpath(directoryOf(target).c_str(), resolved))
        id.resolved = std::string(resolved) + "/" + baseNameOf(target);
    else
        id.resolved = target;
    return id;
}

bool sameFile(const FileIdentity& a, const FileIdentity& b) {
    if (a.exists && b.exists) return a.device == b.device && a.inode == b.inode;
    return !a.resolved.empty() && a.resolved == b.resolved;
}

AtomicFile::AtomicFile(const Destination& destination) : destination_(destination) {
    if (destination.kind != Destination::Kind::kFile)
        throw ToolError("'" + destination.path + "' is not a regular file");
    // Keep the temporary name within the file system's name limit.
    std::string base = baseNameOf(destination.target).substr(0, 200);
    std::string pattern = directoryOf(destination.target) + "/." + base + ".XXXXXX";
    int error = 0;
    {
        std::lock_guard<std::mutex> lock(pending().mutex);
        fd_ = mkstemp(&pattern[0]);
        error = errno;
        if (fd_ >= 0) {
            try {
                pending().names.push_back(pattern);
                temporary_ = pattern;
            } catch (const std::bad_alloc&) {
                close(fd_);
                fd_ = -1;
                unlink(pattern.c_str());
                error = ENOMEM;
            }
        }
    }
    if (fd_ < 0) throw ToolError("cannot write '" + destination.path + "': " + reason(error));
    // Set before any audio goes in, so a private file's content is never
    // readable by others, not even while it is being written.
    if (destination.exists) {
        if (fchown(fd_, destination.existing.st_uid, destination.existing.st_gid) != 0 &&
            fchown(fd_, static_cast<uid_t>(-1), destination.existing.st_gid) != 0) {
            // Not allowed to give the file away: it stays ours, with the old mode.
        }
        fchmod(fd_, destination.existing.st_mode & 07777);
    } else {
        fchmod(fd_, 0666 & ~creationMask);
    }
}

AtomicFile::~AtomicFile() {
    if (fd_ >= 0) close(fd_);
    if (!committed_ && !temporary_.empty()) {
        std::lock_guard<std::mutex> lock(pending().mutex);
        unlink(temporary_.c_str());
        forget(temporary_);
    }
}

void AtomicFile::writeAll(const std::string& text) {
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(fd_, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw ToolError("cannot write '" + destination_.path + "': " + reason(errno));
        written += static_cast<std::size_t>(n);
    }
}

void AtomicFile::finish() {
    if (fd_ < 0) return;
    const bool synced = fsync(fd_) == 0;
    const int syncError = errno;
    const bool closed = close(fd_) == 0;
    fd_ = -1;
    if (!synced || !closed)
        throw ToolError("cannot write '" + destination_.path + "': " + reason(synced ? errno : syncError));
}

void AtomicFile::commit() {
    finish();
    std::lock_guard<std::mutex> lock(pending().mutex);
    renameIntoPlace();
}

void AtomicFile::renameIntoPlace() {
    const char* from = temporary_.c_str();
    const char* to = destination_.target.c_str();
    if (destination_.noClobber) {
        // A file that appeared while we rendered is still not replaced.
        int status = renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
        if (status != 0 && (errno == EINVAL || errno == ENOSYS)) {
            status = link(from, to);
            if (status == 0) unlink(from);
        }
        if (status != 0) {
            if (errno == EEXIST) throw KeptExisting(destination_.path);
            throw ToolError("cannot write '" + destination_.path + "': " + reason(errno));
        }
    } else if (std::rename(from, to) != 0) {
        throw ToolError("cannot write '" + destination_.path + "': " + reason(errno));
    }
    committed_ = true;
    forget(temporary_);
}

void AtomicFile::removeAllForExit() {
    // Locked for good: nothing is made or renamed from here to the end.
    pending().mutex.lock();
    for (const std::string& name : pending().names) unlink(name.c_str());
}

void commitTogether(const std::vector<AtomicFile*>& files) {
    for (AtomicFile* f : files)
        if (f) f->finish();
    // Renamed under one lock, so that a stop signal finds all or none in place.
    std::lock_guard<std::mutex> lock(pending().mutex);
    for (AtomicFile* f : files)
        if (f) f->renameIntoPlace();
}
