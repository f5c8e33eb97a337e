// A file's bytes as libsndfile's virtual I/O reads them, with one header
// field replaced: how a length left open reaches libsndfile corrected, so
// that libsndfile stays the one decoder of every file.
//
// MP3 without a frame count (a Xing or LAME header) has its length
// guessed by mpg123 from the file's size and its first frame, and
// libsndfile stops reading there: a VBR file renders in part. Where the
// end cannot be sought, mpg123 guesses nothing and the file is decoded to
// its end. (Through a pipe, libsndfile 1.2 reads MP3 outside its buffer.)
#pragma once

#include <sndfile.h>

#include <cstdint>
#include <string>

#include "tools/render/input/PromisedLength.h"

struct HeaderPatch {
    std::uint64_t at = 0;
    std::string bytes;  // empty: nothing replaced
};

// The bytes of `field` holding `value`.
HeaderPatch patchOf(const LengthField& field, std::uint64_t value);

class PatchedInput {
public:
    // `source` reads the file, of `size` bytes. With `hideEnd`, a seek
    // from the end fails (MP3's, below).
    PatchedInput(ReadAt source, std::uint64_t size, HeaderPatch patch = {}, bool hideEnd = false);
    PatchedInput(const PatchedInput&) = delete;
    PatchedInput& operator=(const PatchedInput&) = delete;

    // Callbacks for sf_open_virtual, whose user data is this.
    static SF_VIRTUAL_IO io();

    // Reads as libsndfile sees the file.
    std::size_t readAt(std::uint64_t offset, unsigned char* into, std::size_t count) const;
    // Whether libsndfile has read to the end.
    bool readToTheEnd() const { return position_ >= size_; }

private:
    static sf_count_t length(void* user);
    static sf_count_t seek(sf_count_t offset, int whence, void* user);
    static sf_count_t read(void* into, sf_count_t count, void* user);
    static sf_count_t write(const void*, sf_count_t, void*);
    static sf_count_t tell(void* user);

    ReadAt source_;
    sf_count_t size_, position_ = 0;
    HeaderPatch patch_;
    bool hideEnd_;
};

// Overlays `patch` on `count` bytes read at `offset`.
void applyPatch(const HeaderPatch& patch, std::uint64_t offset, unsigned char* bytes, std::size_t count);

// libsndfile 1.2 holds a CAF's header in a buffer of about 100 KB at most;
// a chunk it skips past the buffer's end is left out of where it takes the
// audio to start, so it reads as audio the bytes that many before it (the
// padding of a large 'free' chunk, say). A CAF whose audio starts that far
// in is given to it without the chunks it skips, which leaves its audio
// where it looks for it.
struct CafView {
    ReadAt readAt;
    std::uint64_t size = 0;
    bool spliced = false;  // else readAt and size are the file's own
};
CafView withoutSkippedChunks(const ReadAt& file, std::uint64_t size);
