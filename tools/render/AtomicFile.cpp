#include "tools/render/AtomicFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "tools/render/ToolError.h"

namespace {

// Pending temporary names, kept where a signal handler may read them.
constexpr int kMaxPending = 8;
char pending[kMaxPending][4096];
volatile std::sig_atomic_t pendingUsed[kMaxPending];

int remember(const std::string& name) {
    for (int i = 0; i < kMaxPending; ++i)
        if (!pendingUsed[i] && name.size() < sizeof pending[i]) {
            std::memcpy(pending[i], name.c_str(), name.size() + 1);
            pendingUsed[i] = 1;
            return i;
        }
    return -1;
}

void forget(const std::string& name) {
    for (int i = 0; i < kMaxPending; ++i)
        if (pendingUsed[i] && name == pending[i]) pendingUsed[i] = 0;
}

std::string directoryOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string baseOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

AtomicFile::AtomicFile(const std::string& destination) : destination_(destination) {
    if (destination.empty() || destination.back() == '/')
        throw ToolError("'" + destination + "' is not a file name");
    std::string pattern = directoryOf(destination) + "/." + baseOf(destination) + ".XXXXXX";
    fd_ = mkstemp(&pattern[0]);
    if (fd_ < 0)
        throw ToolError("cannot write '" + destination + "': " + std::strerror(errno));
    temporary_ = pattern;
    remember(temporary_);
    // mkstemp makes the file private; a finished render gets the usual mode.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd_, 0666 & ~mask);
}

AtomicFile::~AtomicFile() {
    if (fd_ >= 0) close(fd_);
    if (!committed_) {
        unlink(temporary_.c_str());
        forget(temporary_);
    }
}

void AtomicFile::commit() {
    if (fd_ >= 0) {
        const bool ok = fsync(fd_) == 0;
        close(fd_);
        fd_ = -1;
        if (!ok) throw ToolError("cannot write '" + destination_ + "': " + std::strerror(errno));
    }
    if (std::rename(temporary_.c_str(), destination_.c_str()) != 0)
        throw ToolError("cannot write '" + destination_ + "': " + std::strerror(errno));
    committed_ = true;
    forget(temporary_);
}

void AtomicFile::removeAllPending() {
    for (int i = 0; i < kMaxPending; ++i)
        if (pendingUsed[i]) unlink(pending[i]);
}
