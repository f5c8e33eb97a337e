#include "tools/render/input/InOrderInput.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

constexpr std::size_t kBlock = 64 * 1024;

}  // namespace

InOrderInput::InOrderInput(int fd) : fd_(fd) {}

InOrderInput::InOrderInput(const unsigned char* data, std::size_t size) : data_(data), size_(size) {}

std::size_t InOrderInput::next(unsigned char* into, std::size_t size) {
    if (ended_) return 0;
    if (fd_ < 0) {
        const std::size_t n = std::min(size, size_ - used_);
        std::memcpy(into, data_ + used_, n);
        used_ += n;
        ended_ = n == 0;
        return n;
    }
    for (;;) {
        const ssize_t n = read(fd_, into, size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) error_ = errno;
        ended_ = n <= 0;
        return n > 0 ? static_cast<std::size_t>(n) : 0;
    }
}

bool InOrderInput::fill() {
    const std::size_t had = buffer_.size();
    buffer_.resize(had + kBlock);
    const std::size_t n = next(buffer_.data() + had, kBlock);
    buffer_.resize(had + n);
    return n > 0;
}

ReadAt InOrderInput::readAt() {
    return [this](std::uint64_t offset, unsigned char* into, std::size_t size) -> std::size_t {
        if (offset < start_) return 0;
        while (start_ + buffer_.size() < offset + size) {
            // What lies further back than the walk looks is let go.
            const std::uint64_t keep = offset > kBacklog ? offset - kBacklog : 0;
            if (keep > start_ && start_ + buffer_.size() >= kHead) {
                const auto drop = static_cast<std::size_t>(std::min<std::uint64_t>(keep - start_, buffer_.size()));
                buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(drop));
                start_ += drop;
            }
            if (!fill()) break;
        }
        const std::uint64_t end = start_ + buffer_.size();
        if (offset >= end) return 0;
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(size, end - offset));
        std::memcpy(into, buffer_.data() + (offset - start_), n);
        return n;
    };
}

std::size_t InOrderInput::take(std::uint64_t offset, unsigned char* into, std::size_t size) {
    std::size_t done = 0;
    while (done < size && offset + done >= start_) {
        const std::uint64_t at = offset + done, end = start_ + buffer_.size();
        if (at < end) {
            const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(size - done, end - at));
            std::memcpy(into + done, buffer_.data() + (at - start_), n);
            done += n;
            continue;
        }
        start_ = end;
        buffer_.clear();
        if (at > start_) {  // a gap: read past it
            if (!fill()) break;
            const auto skip = static_cast<std::size_t>(std::min<std::uint64_t>(at - start_, buffer_.size()));
            buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(skip));
            start_ += skip;
            continue;
        }
        // Straight into the caller's buffer, the most of the input.
        const std::size_t n = next(into + done, size - done);
        if (n == 0) break;
        start_ += n;
        done += n;
    }
    return done;
}
