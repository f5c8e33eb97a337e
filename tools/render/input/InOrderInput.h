// The input read in order, from its start to where its audio ends, the
// same way whether it is a named file, standard input, a FIFO or memory:
// the header walk and the audio read through one of these, and nothing is
// asked of the input but its next bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tools/render/input/ReadAt.h"

class InOrderInput {
public:
    explicit InOrderInput(int fd);  // read from where it stands; not closed
    InOrderInput(const unsigned char* data, std::size_t size);

    // Reads at any offset in the first kHead bytes, and from kBacklog bytes
    // before the furthest one asked for on: what the header walk needs,
    // which looks back only that far, and what keeps a stream whole when
    // libsndfile is to parse it (InputAudio.cpp).
    ReadAt readAt();
    // The `size` bytes at `offset`, which is not before any byte asked for
    // earlier (a gap is read past); fewer only at the end or on an error.
    std::size_t take(std::uint64_t offset, unsigned char* into, std::size_t size);
    // The first byte still held: 0 until the header walk has let some go.
    std::uint64_t firstHeld() const { return start_; }
    // The error reading met (an errno value), or 0.
    int error() const { return error_; }

private:
    static constexpr std::size_t kBacklog = 64 * 1024, kHead = 1 << 20;
    std::size_t next(unsigned char* into, std::size_t size);  // the input's next bytes
    bool fill();  // a block more in buffer_; false at the end

    int fd_ = -1;
    const unsigned char* data_ = nullptr;
    std::size_t size_ = 0, used_ = 0;
    std::vector<unsigned char> buffer_;  // the input from start_ on
    std::uint64_t start_ = 0;
    bool ended_ = false;
    int error_ = 0;
};
