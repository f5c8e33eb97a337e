// An output file that appears under its name only when complete: everything
// is written to a temporary file beside it, which commit() renames into
// place. Until then, and when anything fails, the destination is untouched
// and the temporary file is removed.
#pragma once

#include <string>

class AtomicFile {
public:
    explicit AtomicFile(const std::string& destination);  // throws ToolError
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // An open descriptor of the temporary file; the caller may hand it on.
    int descriptor() const { return fd_; }
    // The descriptor now belongs to someone who will close it.
    void releaseDescriptor() { fd_ = -1; }
    void commit();  // throws ToolError

    // Removes every temporary file still open, for a signal handler.
    static void removeAllPending();

private:
    std::string destination_, temporary_;
    int fd_ = -1;
    bool committed_ = false;
};
