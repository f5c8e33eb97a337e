// A file as libsndfile's virtual I/O (VirtualIo.h) reads it, seeking where
// it likes: how the types it parses itself (FLAC, Ogg, MP3, audio in
// blocks) reach it, from a named file, standard input or a kept stream.
#pragma once

#include <sndfile.h>

#include <cstdint>

class SeekableView {
public:
    // The `size` bytes of `fd` from `base` on. With `hideEnd`, a seek from
    // the end fails: mpg123 then guesses no length from the size, and an
    // MP3 without a frame count is decoded to its end.
    SeekableView(int fd, std::uint64_t base, std::uint64_t size, bool hideEnd = false);
    sf_count_t length() const { return size_; }
    sf_count_t seek(sf_count_t offset, int whence);
    sf_count_t read(void* into, sf_count_t count);
    sf_count_t tell() const { return position_; }

private:
    int fd_;
    std::uint64_t base_;
    sf_count_t size_, position_ = 0;
    bool hideEnd_;
};
