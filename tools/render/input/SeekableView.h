// A file as libsndfile's virtual I/O reads it, seeking where it likes: how
// the types it parses itself (FLAC, Ogg, MP3, audio in blocks) reach it,
// from a named file, standard input or a stream kept in a temporary file.
#pragma once

#include <sndfile.h>

#include <cstdint>

class SeekableView {
public:
    // The `size` bytes of `fd` from `base` on. With `hideEnd`, a seek from
    // the end fails: mpg123 then guesses no length from the size, and an
    // MP3 without a frame count is decoded to its end.
    SeekableView(int fd, std::uint64_t base, std::uint64_t size, bool hideEnd = false);
    static SF_VIRTUAL_IO io();  // callbacks whose user data is this

private:
    static sf_count_t length(void* user);
    static sf_count_t seek(sf_count_t offset, int whence, void* user);
    static sf_count_t read(void* into, sf_count_t count, void* user);
    static sf_count_t write(const void*, sf_count_t, void*);
    static sf_count_t tell(void* user);

    int fd_;
    std::uint64_t base_;
    sf_count_t size_, position_ = 0;
    bool hideEnd_;
};
