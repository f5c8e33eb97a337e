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

SF_VIRTUAL_IO SeekableView::io() { return {length, seek, read, write, tell}; }

sf_count_t SeekableView::length(void* user) { return static_cast<SeekableView*>(user)->size_; }

sf_count_t SeekableView::seek(sf_count_t offset, int whence, void* user) {
    auto* v = static_cast<SeekableView*>(user);
    if (whence == SEEK_END && v->hideEnd_) return -1;
    const sf_count_t from = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? v->position_ : v->size_;
    if (offset < -from || offset > v->size_ - from) return -1;
    return v->position_ = from + offset;
}

sf_count_t SeekableView::read(void* into, sf_count_t count, void* user) {
    auto* v = static_cast<SeekableView*>(user);
    const sf_count_t want = std::min(std::max<sf_count_t>(count, 0), v->size_ - v->position_);
    sf_count_t done = 0;
    while (done < want) {
        const ssize_t n = pread(v->fd_, static_cast<char*>(into) + done, static_cast<std::size_t>(want - done),
                                static_cast<off_t>(v->base_ + static_cast<std::uint64_t>(v->position_ + done)));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += n;
    }
    v->position_ += done;
    return done;
}

sf_count_t SeekableView::write(const void*, sf_count_t, void*) { return 0; }

sf_count_t SeekableView::tell(void* user) { return static_cast<SeekableView*>(user)->position_; }
