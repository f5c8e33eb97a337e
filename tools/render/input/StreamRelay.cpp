#include "tools/render/input/StreamRelay.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "tools/render/ToolError.h"
#include "tools/render/input/OpenLength.h"

namespace {

constexpr std::size_t kReadSize = 64 * 1024;

void closeFd(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

}  // namespace

StreamRelay::StreamRelay(int source) : source_(source) {}

StreamRelay::~StreamRelay() {
    if (thread_.joinable()) {
        const char wake = 0;
        while (write(stop_[1], &wake, 1) < 0 && errno == EINTR) {
        }
        thread_.join();
    }
    closeFd(reader_);
    closeFd(writer_);
    closeFd(stop_[0]);
    closeFd(stop_[1]);
    closeFd(kept_);
}

// Reads until the first `upTo` bytes are in, or the stream has ended.
void StreamRelay::pull(std::size_t upTo) {
    while (pending_.size() < upTo && !ended_) {
        const std::size_t had = pending_.size();
        pending_.resize(had + kReadSize);
        const ssize_t n = read(source_, pending_.data() + had, kReadSize);
        pending_.resize(had + static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) error_ = errno;
        if (n <= 0) ended_ = true;
    }
}

ReadAt StreamRelay::head() {
    return [this](std::uint64_t offset, unsigned char* into, std::size_t size) -> std::size_t {
        if (offset >= kMostHead) return 0;
        const std::size_t end = static_cast<std::size_t>(std::min<std::uint64_t>(offset + size, kMostHead));
        pull(end);
        if (offset >= pending_.size()) return 0;
        const std::size_t n = std::min(end, pending_.size()) - static_cast<std::size_t>(offset);
        std::memcpy(into, pending_.data() + offset, n);
        return n;
    };
}

namespace {

// An unnamed file in $TMPDIR (else /tmp), gone when closed.
int temporaryFile() {
    const char* dir = std::getenv("TMPDIR");
    const std::string where = dir && *dir ? dir : "/tmp";
    const int fd = open(where.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR)) return fd;
    std::string name = where + "/.dav-render-input.XXXXXX";
    const int named = mkostemp(&name[0], O_CLOEXEC);
    if (named >= 0) unlink(name.c_str());
    return named;
}

bool writeAll(int fd, const unsigned char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n, size -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

int StreamRelay::keep(std::uint64_t& size, const std::string& shown) {
    kept_ = temporaryFile();
    if (kept_ < 0) throw ToolError("cannot keep " + shown + " in a temporary file: " + std::strerror(errno));
    size = 0;
    for (;;) {
        if (!writeAll(kept_, pending_.data(), pending_.size()))
            throw ToolError("cannot keep " + shown + " in a temporary file: " + std::strerror(errno));
        size += pending_.size();
        pending_.clear();
        if (ended_) break;
        pull(kReadSize);
    }
    if (error_) throw ToolError("cannot read " + shown + ": " + std::strerror(error_));
    return kept_;
}

void StreamRelay::start(const HeaderPatch& patch, const LengthField* open) {
    applyPatch(patch, 0, pending_.data(), pending_.size());
    if (open) open_ = *open, holding_ = true;
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        throw ToolError(std::string("cannot relay the stream: ") + std::strerror(errno));
    reader_ = ends[0], writer_ = ends[1];
    if (pipe2(stop_, O_CLOEXEC) != 0) throw ToolError(std::string("cannot relay the stream: ") + std::strerror(errno));
    try {
        thread_ = std::thread([this] { run(); });
    } catch (const std::system_error& e) {
        throw ToolError(std::string("cannot relay the stream: ") + e.what());
    }
}

// Waits until `fd` is ready for `events`; false when told to stop.
bool StreamRelay::waitFor(int fd, short events) {
    pollfd fds[2] = {{fd, events, 0}, {stop_[0], POLLIN, 0}};
    for (;;) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (fds[1].revents) return false;
        if (fds[0].revents) return true;
    }
}

// False when libsndfile has stopped reading, or the relay is stopped.
bool StreamRelay::send(const unsigned char* data, std::size_t size) {
    while (size > 0) {
        if (!waitFor(writer_, POLLOUT)) return false;
        const ssize_t n = ::send(writer_, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) return false;
        data += n, size -= static_cast<std::size_t>(n);
    }
    return true;
}

void StreamRelay::run() {
    // While the length is open, the last kTrailingWindow bytes of audio
    // wait for the end, where chunks ending the stream are told apart;
    // the header before the audio goes at once.
    for (;;) {
        std::size_t ready = pending_.size();
        if (holding_) {
            const std::uint64_t end = pendingAt_ + pending_.size();
            const std::uint64_t keepFrom = std::max(open_.dataStart, end - std::min<std::uint64_t>(end, kTrailingWindow));
            ready = keepFrom > pendingAt_ ? static_cast<std::size_t>(std::min(keepFrom, end) - pendingAt_) : 0;
        }
        if (ended_) break;
        if (!send(pending_.data(), ready)) return closeFd(writer_);
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(ready));
        pendingAt_ += ready;
        if (!waitFor(source_, POLLIN)) return closeFd(writer_);
        pull(pending_.size() + 1);
    }
    std::size_t last = pending_.size();
    if (holding_ && error_ == 0) {
        const std::uint64_t from = std::max(open_.dataStart, pendingAt_);
        const std::size_t skip = static_cast<std::size_t>(std::min<std::uint64_t>(from - pendingAt_, last));
        const std::uint64_t end = audioEnd(open_, pending_.data() + skip, last - skip, pendingAt_ + skip);
        last = static_cast<std::size_t>(end - pendingAt_);
    }
    send(pending_.data(), last);
    closeFd(writer_);
}
