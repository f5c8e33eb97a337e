// Reading the chunks of RIFF and IFF headers: byte order, ids, and the
// walk from one chunk to the next.
#pragma once

#include <cstdint>
#include <algorithm>
#include <cstring>

#include "tools/render/input/ReadAt.h"

// More than any writer puts before its audio: a walk that has not found
// the audio by then gives up instead of wandering through the samples.
constexpr int kMostChunks = 1000;

// A file's bytes from `base` on (after the tags that precede the file proper).
struct Header {
    const ReadAt& readAt;
    std::uint64_t base;
    bool get(std::uint64_t offset, unsigned char* into, std::size_t size) const {
        return offset <= UINT64_MAX - base && readAt(base + offset, into, size) == size;
    }
};

inline std::uint32_t big32(const unsigned char* p) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}
inline std::uint32_t little32(const unsigned char* p) {
    return std::uint32_t{p[3]} << 24 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[1]} << 8 | p[0];
}
inline std::uint64_t little64(const unsigned char* p) { return std::uint64_t{little32(p + 4)} << 32 | little32(p); }
inline std::uint64_t big64(const unsigned char* p) { return std::uint64_t{big32(p)} << 32 | big32(p + 4); }
inline bool is(const unsigned char* id, const char* name) { return std::memcmp(id, name, 4) == 0; }
inline bool printable(const unsigned char* id) {
    return std::all_of(id, id + 4, [](unsigned char c) { return c >= 0x20 && c <= 0x7E; });
}

// Walks the chunks (a four-character id, a 32-bit size, the body) from
// `at`, calling visit(id, where, size) until it returns true.
template <typename Visit>
void walkChunks(const Header& header, std::uint64_t at, bool bigEndian, Visit visit) {
    unsigned char chunk[8], id[4];
    for (int i = 0; i < kMostChunks && header.get(at, chunk, 8); ++i) {
        const std::uint32_t size = bigEndian ? big32(chunk + 4) : little32(chunk + 4);
        if (visit(chunk, at, size)) return;
        at += 8 + std::uint64_t{size};
        // Bodies are padded to an even length, but some writers leave the
        // pad out: take the next id where there is one.
        if ((size & 1) && ((header.get(at + 1, id, 4) && printable(id)) || !(header.get(at, id, 4) && printable(id)))) ++at;
    }
}
