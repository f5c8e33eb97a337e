// Output files that appear under their names only when complete:
// everything is written to a temporary file beside the destination
// (Destination.h), renamed into place by commit(). Until then, and when
// anything fails, the destination is untouched and the temporary file is
// removed, also when a signal ends the program (removeAllForExit and
// removeAllInSignalHandler, called by StopSignals).
#pragma once

#include <sys/types.h>

#include <cstdint>

#include <string>
#include <vector>

#include "tools/render/safety/Destination.h"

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
    // The file now holds `bytes` written through descriptor(): what is new
    // since the last few megabytes starts on its way to the disk, so that
    // finish()'s flush, which makes the file whole on disk before it
    // replaces anything, finds little left to wait for.
    void written(std::uint64_t bytes);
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
    // Removes the file renameIntoPlace put in place without replacing any
    // (--no-clobber), if it is still there; the caller holds the lock.
    void takeBack();

    Destination destination_;
    std::string temporary_;
    PendingSlot* slot_ = nullptr;  // where temporary_ is noted until committed or removed
    int fd_ = -1;
    std::uint64_t sentToDisk_ = 0;
    dev_t device_ = 0;  // the file's identity, noted by finish(), for takeBack()
    ino_t inode_ = 0;
    bool committed_ = false;
};

// One input's outputs succeed or fail together: all are finished before the
// first is renamed into place, and with --no-clobber one that cannot be
// placed takes out those placed before it.
void commitTogether(const std::vector<AtomicFile*>& files);
