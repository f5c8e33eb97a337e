/*
 * Serves a byte range of a descriptor as a seekable file: seek only moves position_, and read
 * fetches from there with pread, which leaves the descriptor's own offset alone.
 */
#include "tools/render/input/SeekableView.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>

SeekableView::SeekableView(int fd, std::uint64_t base, std::uint64_t size, bool hideEnd)
    : fd_(fd),
      base_(base),
      size_(static_cast<sf_count_t>(std::min<std::uint64_t>(size, std::numeric_limits<sf_count_t>::max() / 2))),
      hideEnd_(hideEnd) {}

sf_count_t SeekableView::seek(sf_count_t offset, int whence) {
    if (whence == SEEK_END && hideEnd_) return -1;
    const sf_count_t from = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? position_ : size_;
    // Checked before adding, so the sum cannot overflow: at 40 of 100, offsets -40 to 60 pass, the
    // end included.
    if (offset < -from || offset > size_ - from) return -1;
    return position_ = from + offset;
}

sf_count_t SeekableView::read(void* into, sf_count_t count) {
    const sf_count_t want = std::min(std::max<sf_count_t>(count, 0), size_ - position_);
    sf_count_t done = 0;
    while (done < want) {
        const ssize_t n = pread(fd_, static_cast<char*>(into) + done, static_cast<std::size_t>(want - done),
                                static_cast<off_t>(base_ + static_cast<std::uint64_t>(position_ + done)));
        // An interrupted call adds 0 below and is retried; end of file or another error leaves a
        // short count.
        if (n == 0 || (n < 0 && errno != EINTR)) break;
        done += std::max<ssize_t>(n, 0);
    }
    position_ += done;
    return done;
}
