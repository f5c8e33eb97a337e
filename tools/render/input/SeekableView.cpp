#include "tools/render/input/SeekableView.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <utility>

ReadAt readerOf(int fd, std::uint64_t base) {
    return [fd, base](std::uint64_t offset, unsigned char* into, std::size_t size) {
        std::size_t done = 0;
        constexpr auto kLast = static_cast<std::uint64_t>(std::numeric_limits<off_t>::max());
        while (done < size && offset + done <= kLast - base) {
            const ssize_t n = pread(fd, into + done, size - done, static_cast<off_t>(base + offset + done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        return done;
    };
}

SeekableView::SeekableView(ReadAt source, std::uint64_t size, bool hideEnd)
    : source_(std::move(source)),
      size_(static_cast<sf_count_t>(std::min<std::uint64_t>(size, std::numeric_limits<sf_count_t>::max()))),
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
    const auto n = static_cast<std::size_t>(std::min(std::max<sf_count_t>(count, 0), v->size_ - v->position_));
    const std::size_t got = v->source_(static_cast<std::uint64_t>(v->position_), static_cast<unsigned char*>(into), n);
    v->position_ += static_cast<sf_count_t>(got);
    return static_cast<sf_count_t>(got);
}

sf_count_t SeekableView::write(const void*, sf_count_t, void*) { return 0; }

sf_count_t SeekableView::tell(void* user) { return static_cast<SeekableView*>(user)->position_; }
