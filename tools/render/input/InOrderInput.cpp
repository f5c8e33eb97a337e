/*
 * Turns a descriptor that is only ever read forwards into offset-based reads. buffer_ holds the
 * input from start_ on; readAt() keeps some of it for looking back, while take() discards it once
 * used up. Both get new bytes through next(), directly or by way of fill(), so the header walk
 * should come before the audio is taken.
 */
#include "tools/render/input/InOrderInput.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

std::size_t InOrderInput::next(unsigned char* into, std::size_t size) {
    ssize_t n = -1;
    while (!ended_ && (n = read(fd_, into, size)) < 0 && errno == EINTR) {
    }
    if (n < 0 && !ended_) error_ = errno;
    // An end or an error is final: later calls return 0 without touching the descriptor again.
    ended_ = ended_ || n <= 0;
    return n > 0 ? static_cast<std::size_t>(n) : 0;
}

bool InOrderInput::fill() {
    const std::size_t had = buffer_.size();
    buffer_.resize(had + kBlock);
    // The buffer is cut back to what really arrived, since a pipe may deliver less than a block.
    buffer_.resize(had + next(buffer_.data() + had, kBlock));
    return buffer_.size() > had;
}

ReadAt InOrderInput::readAt() {
    // The returned function refers to this object and must not outlive it.
    return [this](std::uint64_t offset, unsigned char* into, std::size_t size) -> std::size_t {
        if (offset < start_) return 0;
        while (start_ + buffer_.size() < offset + size) {
            const std::uint64_t keep = offset > kBacklog ? offset - kBacklog : 0;
            // Nothing is dropped until 1 MiB has been read. After that, a jump far ahead empties
            // the buffer block by block, so skipping a large chunk does not hold it in memory.
            if (keep > start_ && start_ + buffer_.size() >= kHead) {
                const auto drop = static_cast<std::size_t>(std::min<std::uint64_t>(keep - start_, buffer_.size()));
                buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(drop));
                start_ += drop;
            }
            if (!fill()) break;
        }
        const std::uint64_t end = start_ + buffer_.size();
        const auto n = static_cast<std::size_t>(offset < end ? std::min<std::uint64_t>(size, end - offset) : 0);
        if (n > 0) std::memcpy(into, buffer_.data() + (offset - start_), n);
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
        if (at == start_ && size - done >= kBlock) {  // straight into the caller's buffer
            const std::size_t n = next(into + done, size - done);
            start_ += n;
            done += n;
            if (n == 0) break;
        } else if (fill()) {  // a block, of which a gap is read past
            // If the buffer ended at 1000 and `at` is 101000, the first block is dropped whole,
            // moving start_ to 66536; the next loses 34464 bytes and the copy can begin.
            const auto skip = static_cast<std::size_t>(std::min<std::uint64_t>(at - start_, buffer_.size()));
            buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(skip));
            start_ += skip;
        } else {
            break;
        }
    }
    return done;
}
