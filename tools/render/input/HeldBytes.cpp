/*
 * Keeps a sliding window of input bytes, from_ to end_, that can be read again until released.
 * append() grows it at the back, peek() copies from it without changing it, and release() moves
 * its front. The bytes live in memory_ while file_ is -1 and otherwise in the temporary file,
 * never split between the two.
 */
#include "tools/render/input/HeldBytes.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tools/render/input/TemporaryFile.h"

namespace {

// Writes all of `size`, going on after a partial write and retrying an interrupted one.
bool writeAt(int fd, const unsigned char* data, std::size_t size, std::uint64_t at) {
    while (size > 0) {
        const ssize_t n = pwrite(fd, data, size, static_cast<off_t>(at));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n, size -= static_cast<std::size_t>(n), at += static_cast<std::uint64_t>(n);
    }
    return true;
}

}  // namespace

HeldBytes::~HeldBytes() {
    if (file_ >= 0) close(file_);
}

bool HeldBytes::append(const unsigned char* data, std::size_t size) {
    if (file_ < 0 && memory_.size() + size > kInMemory) {
        file_ = temporaryFile();
        if (file_ < 0) return false;
        // The file's first byte stands for the oldest byte held, so later offsets are taken
        // relative to it.
        fileStart_ = from_;
        if (!writeAt(file_, memory_.data(), memory_.size(), 0)) return false;
        memory_.clear();
        memory_.shrink_to_fit();
    }
    if (file_ >= 0) {
        if (!writeAt(file_, data, size, end_ - fileStart_)) return false;
    } else {
        memory_.insert(memory_.end(), data, data + size);
    }
    // The end moves only once the bytes are stored, so peek() does not reach into a failed write.
    end_ += size;
    return true;
}

bool HeldBytes::peek(std::uint64_t at, unsigned char* into, std::size_t size) const {
    // The order matters: with `at` no greater than end_, the subtraction cannot wrap.
    if (at < from_ || at > end_ || size > end_ - at) return false;
    if (file_ < 0) {
        std::memcpy(into, memory_.data() + (at - from_), size);
        return true;
    }
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = pread(file_, into + done, size - done, static_cast<off_t>(at + done - fileStart_));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

void HeldBytes::release(std::uint64_t at) {
    // Releasing the same place twice does nothing. `at` must not lie past end_, as the erase below
    // counts on those bytes being held.
    if (at <= from_) return;
    if (file_ < 0) {
        memory_.erase(memory_.begin(), memory_.begin() + static_cast<std::ptrdiff_t>(at - from_));
    } else if (at == end_) {
        close(file_);  // nothing held: back to memory, the file gone
        file_ = -1;
    } else {
        // What is let go leaves the disk too, where the file system allows.
        fallocate(file_, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(at - fileStart_));
    }
    from_ = at;
}
