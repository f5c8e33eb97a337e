// The input read in order, from its start to where its audio ends, the
// same way for a named file, standard input and a FIFO: the header walk
// and the audio read through one of these, and nothing is asked of the
// input but its next bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tools/render/input/ReadAt.h"

class InOrderInput {
public:
    explicit InOrderInput(int fd) : fd_(fd) {}  // read from where it stands; not closed

    // Reads anywhere in the first kHead bytes, and from kBacklog bytes
    // before the furthest one asked for on: what the header walk looks
    // back at, and what keeps a stream whole for libsndfile to parse.
    ReadAt readAt();
    // The `size` bytes at `offset`, which is at or after any byte asked for
    // before (a gap is read past); fewer only at the end or on an error.
    std::size_t take(std::uint64_t offset, unsigned char* into, std::size_t size);
    std::uint64_t firstHeld() const { return start_; }  // 0 until the walk let some go
    int error() const { return error_; }                // what reading met (an errno value), or 0

private:
    static constexpr std::size_t kBlock = 64 * 1024, kBacklog = 64 * 1024, kHead = 1 << 20;
    std::size_t next(unsigned char* into, std::size_t size);  // the input's next bytes
    bool fill();                                              // a block more in buffer_; false at the end

    int fd_;
    std::vector<unsigned char> buffer_;  // the input from start_ on
    std::uint64_t start_ = 0;
    bool ended_ = false;
    int error_ = 0;
};
