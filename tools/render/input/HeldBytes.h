// The bytes of open-length audio that may yet prove to be a chunk after
// it, held back from libsndfile until the input tells: in memory up to
// kInMemory bytes, in $TMPDIR beyond, never more than the chunk's size
// can reach.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class HeldBytes {
public:
    static constexpr std::size_t kInMemory = 64 * 1024;

    HeldBytes() = default;
    ~HeldBytes();
    HeldBytes(const HeldBytes&) = delete;
    HeldBytes& operator=(const HeldBytes&) = delete;

    // Holds `size` bytes more; false when $TMPDIR cannot take them (errno set).
    bool append(const unsigned char* data, std::size_t size);
    // The held bytes at `at` of the input; false where they are not held.
    bool peek(std::uint64_t at, unsigned char* into, std::size_t size) const;
    // Lets go of what lies before `at`.
    void release(std::uint64_t at);
    std::uint64_t from() const { return from_; }
    std::uint64_t end() const { return end_; }
    void startAt(std::uint64_t at) { from_ = end_ = at; }

private:
    std::vector<unsigned char> memory_;
    std::uint64_t from_ = 0, end_ = 0;
    int file_ = -1;
    std::uint64_t fileStart_ = 0;  // the input's offset at the file's first byte
};
