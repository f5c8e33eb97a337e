// An ID3v2 tag that some tools put before a WAV or AIFF file proper, and
// that libsndfile skips in a named file.
#pragma once

#include <cstdint>
#include <cstring>

#include "tools/render/input/ReadAt.h"

// The bytes of the tag at the start of a file, 0 when there is none: its
// 10-byte header, the syncsafe size it gives, and a footer where it says so.
inline std::uint64_t id3TagBytes(const ReadAt& file) {
    unsigned char tag[10];
    if (file(0, tag, sizeof tag) != sizeof tag || std::memcmp(tag, "ID3", 3) != 0) return 0;
    std::uint64_t size = 0;
    for (int i = 6; i < 10; ++i) size = size << 7 | (tag[i] & 0x7Fu);
    const bool footer = (tag[5] & 0x10) != 0;
    return 10 + size + (footer ? 10 : 0);
}
