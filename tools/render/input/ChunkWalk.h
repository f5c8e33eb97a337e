// Reading the chunks of RIFF and IFF headers: byte order, ids, and the
// walk from one chunk to the next.
#pragma once

#include <cstdint>
#include <cstring>
#include <limits>

#include "tools/render/input/ReadAt.h"

// More than any writer puts before its audio: a walk that has not found
// the audio by then gives up instead of wandering through the samples.
constexpr int kMostChunks = 1000;

// A file's bytes from `base` on (after a tag that precedes the file proper).
class Header {
public:
    Header(const ReadAt& readAt, std::uint64_t base) : readAt_(readAt), base_(base) {}
    bool get(std::uint64_t offset, unsigned char* into, std::size_t size) const {
        return offset <= std::numeric_limits<std::uint64_t>::max() - base_ &&
               readAt_(base_ + offset, into, size) == size;
    }
    std::uint64_t base() const { return base_; }

private:
    const ReadAt& readAt_;
    std::uint64_t base_;
};

inline std::uint32_t big32(const unsigned char* p) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}
inline std::uint32_t little32(const unsigned char* p) {
    return std::uint32_t{p[3]} << 24 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[1]} << 8 | p[0];
}
inline std::uint64_t little64(const unsigned char* p) { return std::uint64_t{little32(p + 4)} << 32 | little32(p); }

inline bool is(const unsigned char* id, const char* name) { return std::memcmp(id, name, 4) == 0; }

inline bool printable(const unsigned char* id) {
    for (int i = 0; i < 4; ++i)
        if (id[i] < 0x20 || id[i] > 0x7E) return false;
    return true;
}

// Walks the chunks (a four-character id, a 32-bit size, the body) from
// `at`, calling visit(id, where, size) until it returns true. False when
// the header ends first.
template <typename Visit>
bool walkChunks(const Header& header, std::uint64_t at, bool bigEndian, Visit visit) {
    for (int i = 0; i < kMostChunks; ++i) {
        unsigned char chunk[8];
        if (!header.get(at, chunk, 8)) return false;
        const std::uint32_t size = bigEndian ? big32(chunk + 4) : little32(chunk + 4);
        if (visit(chunk, at, size)) return true;
        at += 8 + std::uint64_t{size};
        if (size & 1) {
            // Bodies are padded to an even length, but some writers leave
            // the pad out: take the next id where there is one.
            unsigned char id[4];
            const bool padded = header.get(at + 1, id, 4) && printable(id);
            if (padded || !(header.get(at, id, 4) && printable(id))) ++at;
        }
    }
    return false;
}
