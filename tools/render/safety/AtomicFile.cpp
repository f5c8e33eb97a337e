#include "tools/render/safety/AtomicFile.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include "tools/render/PathNames.h"
#include "tools/render/ToolError.h"
#include "tools/render/safety/KeptExisting.h"

// One pending name to a slot, in atomic characters under a sequence number
// that is odd while the name changes. A reader that sees the same even
// number before and after reading the name has read it whole; any other
// thread may rewrite a slot while a fault handler reads it. Slots are
// reused but never freed, and only added at the front of the list, so a
// handler may walk the list at any time; there are as many as files were
// ever pending at once.
struct PendingSlot {
    std::atomic<unsigned> sequence{0};
    std::atomic<char> name[PATH_MAX] = {};  // "" when free
    PendingSlot* next = nullptr;            // set before the slot is listed
};

namespace {

// The temporary files not yet committed, noted for the two ways the
// program may end before it commits them. A stop signal is taken by a
// thread of its own (StopSignals), which takes the lock below for good: one
// lock covers making a file and noting its name, and renaming it and
// striking the name, so that thread finds every file either noted or not
// yet made, and either pending or already in place. A fault is taken by a
// handler on the thread that faulted, which may take no lock (the lock may
// be that thread's own) and reads the names as they stand, lock-free.
std::mutex& pendingLock() {
    static std::mutex* const m = new std::mutex;  // never destroyed: a signal may come while the program exits
    return *m;
}

using Slot = PendingSlot;

// Constant-initialised, trivially destroyed: there from the first
// instruction to the last.
std::atomic<Slot*> slots{nullptr};

// publish, note and forget: the only writers, each with the lock held.
void publish(Slot& slot, const char* name) {
    const unsigned s = slot.sequence.load(std::memory_order_relaxed);
    slot.sequence.store(s + 1, std::memory_order_relaxed);
    // Each character released, rather than one fence before them all: a
    // reader that takes any new character also sees the odd number, the
    // same plain stores on x86, and ThreadSanitizer follows it (it does
    // not follow fences).
    std::size_t i = 0;
    do slot.name[i].store(name[i], std::memory_order_release);
    while (name[i++] != '\0');
    slot.sequence.store(s + 2, std::memory_order_release);
}

Slot* note(const std::string& name) {
    if (name.size() >= PATH_MAX) throw std::bad_alloc();  // mkstemp refuses such names first
    Slot* slot = slots.load(std::memory_order_relaxed);
    while (slot && slot->name[0].load(std::memory_order_relaxed) != '\0') slot = slot->next;
    if (!slot) {
        slot = new Slot;
        slot->next = slots.load(std::memory_order_relaxed);
        slots.store(slot, std::memory_order_release);
    }
    publish(*slot, name.c_str());
    return slot;
}

void forget(Slot* slot) {
    if (slot) publish(*slot, "");
}

// Threads between making a file and noting its name. A fault handler on
// any other thread gives them a moment to note it (the fault may have been
// sent with kill, or be another thread's, and they go on meanwhile), since
// a file made but not noted is one it cannot remove. The thread's own flag
// keeps a handler from waiting for the very thread it interrupted.
// Once a handler has begun, no new file is made: each side announces
// itself before it looks at the other (sequentially consistent), so either
// the handler sees the maker and waits, or the maker sees the handler.
std::atomic<int> makersUnnoted{0};
std::atomic<bool> ending{false};
thread_local bool makingHere = false;

struct MakingAFile {
    MakingAFile() {
        makingHere = true;
        makersUnnoted.fetch_add(1);
        if (ending.load()) {
            makersUnnoted.fetch_sub(1);
            for (;;) pause();  // the program ends in a moment
        }
    }
    ~MakingAFile() {
        makersUnnoted.fetch_sub(1);
        makingHere = false;
    }
};

// At most about 100 ms: a maker that never gets on (stopped, or faulting
// itself) must not keep the program from ending.
void letMakersNoteTheirFiles() noexcept {
    ending.store(true);
    if (makingHere) return;
    for (int waited = 0; waited < 100 && makersUnnoted.load() > 0; ++waited) poll(nullptr, 0, 1);
}

// Reads a slot's name into `name`; false when it is free or keeps changing.
bool readName(const Slot& slot, char (&name)[PATH_MAX]) {
    // A slot that changes under the reader holds another file's name, worth
    // reading again, unless the thread writing it never gets on: the
    // handler may be on that very thread.
    for (int tries = 0; tries < 100; ++tries) {
        if (tries > 0) sched_yield();
        const unsigned before = slot.sequence.load(std::memory_order_acquire);
        if (before % 2 != 0) continue;
        std::size_t i = 0;
        do name[i] = slot.name[i].load(std::memory_order_acquire);  // see publish()
        while (name[i] != '\0' && ++i < PATH_MAX);
        if (slot.sequence.load(std::memory_order_relaxed) == before) return i > 0 && i < PATH_MAX;
    }
    return false;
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

}  // namespace

AtomicFile::AtomicFile(const Destination& destination) : destination_(destination) {
    if (destination.kind != Destination::Kind::kFile)
        throw ToolError("'" + destination.path + "' is not a regular file");
    // Keep the temporary name within the file system's name limit.
    std::string base = baseNameOf(destination.target).substr(0, 200);
    std::string pattern = directoryOf(destination.target) + "/." + base + ".XXXXXX";
    int error = 0;
    {
        // Noted only once made: a name noted first could remove another
        // program's file of that name. A fault handler waits for the note.
        std::lock_guard<std::mutex> lock(pendingLock());
        const MakingAFile making;
        fd_ = mkstemp(&pattern[0]);
        error = errno;
        if (fd_ >= 0) {
            try {
                slot_ = note(pattern);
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
        std::lock_guard<std::mutex> lock(pendingLock());
        unlink(temporary_.c_str());
        forget(slot_);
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

void AtomicFile::written(std::uint64_t bytes) {
    // Large enough that the calls cost nothing beside the writing, small
    // enough that a one-minute file is mostly on disk when it ends.
    constexpr std::uint64_t kStep = 4 << 20;
    if (fd_ < 0 || bytes < sentToDisk_ + kStep) return;
#if defined(SYNC_FILE_RANGE_WRITE)
    // Only starts the writing; a failure here shows again in finish()'s flush.
    sync_file_range(fd_, static_cast<off_t>(sentToDisk_), static_cast<off_t>(bytes - sentToDisk_), SYNC_FILE_RANGE_WRITE);
#endif
    sentToDisk_ = bytes;
}

void AtomicFile::finish() {
    if (fd_ < 0) return;
    struct stat own;
    if (fstat(fd_, &own) == 0) device_ = own.st_dev, inode_ = own.st_ino;
    const bool synced = fsync(fd_) == 0;
    const int syncError = errno;
    const bool closed = close(fd_) == 0;
    fd_ = -1;
    if (!synced || !closed)
        throw ToolError("cannot write '" + destination_.path + "': " + reason(synced ? errno : syncError));
}

void AtomicFile::commit() {
    finish();
    std::lock_guard<std::mutex> lock(pendingLock());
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
    forget(slot_);
    slot_ = nullptr;
}

void AtomicFile::takeBack() {
    // Only while the name is still our own file: -n placed it where no
    // file was, so nothing of the user's goes with it.
    struct stat now;
    const char* to = destination_.target.c_str();
    if (inode_ != 0 && lstat(to, &now) == 0 && now.st_dev == device_ && now.st_ino == inode_) unlink(to);
}

void AtomicFile::removeAllForExit() {
    // Locked for good: nothing is made or renamed from here to the end.
    pendingLock().lock();
    removeAllInSignalHandler();
}

void AtomicFile::removeAllInSignalHandler() noexcept {
    letMakersNoteTheirFiles();
    for (const Slot* slot = slots.load(std::memory_order_acquire); slot; slot = slot->next) {
        char name[PATH_MAX];
        // A name struck after its rename is at worst one that no longer
        // exists: mkstemp's names are not made twice.
        if (readName(*slot, name)) unlink(name);
    }
}

void commitTogether(const std::vector<AtomicFile*>& files) {
    for (AtomicFile* f : files)
        if (f) f->finish();
    // Renamed under one lock, so that a stop signal finds all or none in place.
    std::vector<AtomicFile*> placed;
    placed.reserve(files.size());
    std::lock_guard<std::mutex> lock(pendingLock());
    for (AtomicFile* f : files) {
        if (!f) continue;
        try {
            f->renameIntoPlace();
        } catch (const ToolError&) {
            // With -n a file that appeared meanwhile (or any other failure)
            // keeps this one out, so those placed before it come out again,
            // as they could only have gone where no file was. Without -n
            // they replaced the user's files, which cannot be given back.
            for (AtomicFile* p : placed)
                if (p->destination_.noClobber) p->takeBack();
            throw;
        }
        placed.push_back(f);
    }
}
