// Where output goes, checked before any work, and output files that appear
// under their names only when complete: everything is written to a
// temporary file beside the destination, renamed into place by commit().
// Until then, and when anything fails, the destination is untouched and the
// temporary file is removed, also when a signal ends the program
// (removeAllForExit and removeAllInSignalHandler, called by StopSignals).
#pragma once

#include <sys/stat.h>

#include <string>
#include <vector>

#include "tools/render/ToolError.h"

struct Destination {
    enum class Kind {
        kStdout,  // "-"
        kStream,  // an existing device or pipe, written as it goes
        kFile,    // a regular file, replaced whole
    };
    Kind kind = Kind::kFile;
    std::string path;    // as given, for messages
    std::string target;  // symbolic links followed: the file actually replaced
    bool exists = false;
    struct stat existing {};
    bool noClobber = false;
};

// Checks that `path` can be written: its folder exists and is writable, it
// is not a folder, and an existing file there may be replaced (it has a
// write bit for someone, and --no-clobber is not set). Throws ToolError
// naming the file and the reason.
Destination checkDestination(const std::string& path, bool noClobber);

// The file is there and --no-clobber keeps it: thrown by checkDestination
// and by a commit that finds a file appeared meanwhile, so that a batch can
// tell a file it skipped from one that failed.
struct KeptExisting : ToolError {
    explicit KeptExisting(const std::string& path)
        : ToolError("'" + path + "' exists; not replacing it (--no-clobber)") {}
};

// What a path names, to tell whether two paths name the same file: the
// device and inode of an existing file, and the path with symbolic links
// and relative parts resolved.
struct FileIdentity {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    std::string resolved;
};
FileIdentity identityOf(const std::string& path);
bool sameFile(const FileIdentity& a, const FileIdentity& b);

struct PendingSlot;

class AtomicFile {
public:
    // The temporary file gets the replaced file's mode, owner and group
    // (owner and group where allowed), or, for a new file, 0666 less the
    // umask the program started with.
    explicit AtomicFile(const Destination& destination);  // throws ToolError
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    int descriptor() const { return fd_; }
    const std::string& path() const { return destination_.path; }
    // Where the content is until commit(), for reading it back meanwhile.
    const std::string& temporaryPath() const { return temporary_; }
    // Writes all of `text`; throws ToolError.
    void writeAll(const std::string& text);
    // Flushes to disk and closes; throws ToolError.
    void finish();
    // Renames into place; finish() first.
    void commit();

    // Removes every temporary file not yet committed, and keeps any other
    // thread from making or renaming one from then on: for a program about
    // to end. Not for a signal handler: it takes a lock.
    static void removeAllForExit();
    // Removes every temporary file not yet committed without a lock, as a
    // handler for a fault may: async-signal-safe. Another thread may still
    // make a file meanwhile, so only for a program about to end at once.
    static void removeAllInSignalHandler() noexcept;

private:
    friend void commitTogether(const std::vector<AtomicFile*>& files);
    void renameIntoPlace();  // the caller holds the lock on pending files

    Destination destination_;
    std::string temporary_;
    PendingSlot* slot_ = nullptr;  // where temporary_ is noted until committed or removed
    int fd_ = -1;
    bool committed_ = false;
};

// One input's outputs succeed or fail together: all are finished before the
// first is renamed into place.
void commitTogether(const std::vector<AtomicFile*>& files);
