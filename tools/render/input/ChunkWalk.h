// Reading the chunks of RIFF, IFF, CAF and W64 headers: byte order, ids,
// and the walk from one chunk to the next.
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

// How a family lays out a chunk: a four-character id, then RIFF's
// little-endian or IFF's (and RIFX's) big-endian 32-bit size, the body
// padded to an even length; CAF's big-endian 64-bit size; W64's 16-byte
// id and 64-bit size, which counts them, the body on 8-byte boundaries.
enum class Chunks { kRiff, kIff, kCaf, kW64 };

// Walks the chunks from `at`, calling visit(id, where, size) until it returns true.
template <typename Visit>
void walkChunks(const Header& header, std::uint64_t at, Chunks chunks, Visit visit) {
    const bool w64 = chunks == Chunks::kW64, caf = chunks == Chunks::kCaf;
    const std::size_t head = w64 ? 24 : caf ? 12 : 8;
    unsigned char chunk[24], id[4];
    for (int i = 0; i < kMostChunks && header.get(at, chunk, head); ++i) {
        std::uint64_t size = chunks == Chunks::kIff ? big32(chunk + 4) : little32(chunk + 4);
        if (caf) size = big64(chunk + 4);
        if (w64) size = little64(chunk + 16);
        if (visit(chunk, at, size)) return;
        if ((w64 && size < 24) || size > UINT64_MAX - at - head) return;
        at += w64 ? (size + 7) / 8 * 8 : head + size;
        // Bodies are padded to an even length, but some writers leave the
        // pad out: take the next id where there is one.
        if (!w64 && !caf && (size & 1) &&
            ((header.get(at + 1, id, 4) && printable(id)) || !(header.get(at, id, 4) && printable(id))))
            ++at;
    }
}
